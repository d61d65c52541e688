#pragma once
// The login form's verification-code picture: four random digits drawn on a light gradient
// beside the code field. The user types them back and the trade login compares the typed
// text with the code on the client. A click, or the login, makes a new code.
//
// The digits come from an engine of the picture's own, seeded once from the system's random
// source, so no other user of random numbers in the process is disturbed. A new code always
// differs from the one it replaces: a login refused within the same second as it was sent
// still shows the user a fresh code. Main thread only.

#include <QRectF>
#include <QWidget>
#include <optional>
#include <random>
#include <string>

class QPainter;

namespace etrade {

class CustomCellBackground : public QWidget {
    Q_OBJECT
public:
    explicit CustomCellBackground(const QRectF& frame, QWidget* parent = nullptr);

    bool bcoloryzm() const { return bcoloryzm_; }
    void setBcoloryzm(bool on) { bcoloryzm_ = on; }
    bool bshowyzm() const { return bshowyzm_; }
    void setBshowyzm(bool on) { bshowyzm_ = on; }
    const std::string& m_yzmstr() const { return yzmstr_; }
    void setM_yzmstr(std::string code) { yzmstr_ = std::move(code); }

    // Makes a new four-digit code and asks for a redraw.
    void GenYzm();
    // True only while the picture is in use, a code exists and the typed text equals it
    // character for character.
    bool IsValidYzm(const std::optional<std::string>& typed) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawYzm(QPainter& painter, const QRectF& rect);
    void DrawNumber(QPainter& painter, const QRectF& rect, int number);

    std::mt19937 engine_;
    bool bcoloryzm_ = false;
    bool bshowyzm_ = false;
    std::string yzmstr_;
    bool generating_ = false;
};

}  // namespace etrade
