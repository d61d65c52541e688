#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

namespace etrade {

// A read-only label that paints its own background and text, shrinks its font until the
// text fits, and can call a target when clicked. Its coordinates are flipped (top left).
class NSLabel : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(NSLabel*)>;
    // A click reaches the target this long after the release (on the main loop's clock).
    static constexpr int kClickDelayMs = 21;

    explicit NSLabel(QWidget* parent = nullptr);
    NSLabel(const QRectF& frame, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    bool userInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    // The target is not held: once it is destroyed, clicks call nothing.
    void initWithTarget(QObject* target, Action action);
    void setM_target(QObject* target) { target_ = target; }
    void setM_action(Action action) { action_ = std::move(action); }
    QObject* m_target() const { return target_; }

    float alpha() const { return alpha_; }
    void setAlpha(float alpha);

    std::int64_t textAlignment() const { return alignment_; }
    std::int64_t alignment() const { return alignment_; }
    void setAlignment(std::int64_t value) { alignment_ = value; }
    void setTextAlignment(std::int64_t value) { alignment_ = value; }

    // An invalid colour means "not set": text then draws red, background nothing.
    void setTextColor(const QColor& c);
    void setBackgroundColor(const QColor& c);
    void setTextColor1(const QColor& c) { textColor1_ = c; }
    void setBackgroundColor1(const QColor& c) { backgroundColor1_ = c; }
    QColor getTextColor() const { return textColor1_; }
    QColor getBackgroundColor() const { return backgroundColor1_; }

    void setLabelFont(const QFont& font);
    std::optional<QFont> labelFont() const { return font_; }

    std::uint64_t lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(std::uint64_t mode) { lineBreakMode_ = mode; }

    bool debugflag() const { return debugflag_; }
    void setDebugflag(bool on) { debugflag_ = on; }
    bool bbiglabel() const { return bbiglabel_; }
    void setBbiglabel(bool on) { bbiglabel_ = on; }
    bool btopflag() const { return btopflag_; }
    void setBtopflag(bool on) { btopflag_ = on; }

    void setFrame(const QRectF& frame);

    // Where and how the text goes in a label of W by H; drawText is false for empty text.
    struct TextLayout {
        QColor background;
        bool drawText = false;
        QFont font;
        QColor color;
        QRectF rect;
    };
    TextLayout layoutFor(double W, double H);

    void OnAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    bool userInteractionEnabled_ = false;
    QPointer<QObject> target_;
    Action action_;
    float alpha_ = 0;
    std::int64_t alignment_ = 0;
    QColor textColor1_{Qt::black};
    QColor backgroundColor1_{Qt::transparent};
    std::optional<QFont> font_;
    std::uint64_t lineBreakMode_ = 0;
    bool debugflag_ = false;
    bool bbiglabel_ = false;
    bool btopflag_ = false;
};

}  // namespace etrade
