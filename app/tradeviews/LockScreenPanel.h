#pragma once
// What the trading lock panel and the collateral-transfer login panel share: the grey ground
// with its rule along the bottom edge and dark text on light controls, or in the dark
// appearance the window's own ground, text and controls,
// controls placed by frames whose origin is the panel's bottom left, alerts over the window,
// and showing the panel over a host widget (the trading pane) while the client state asks
// for it. Main thread only.

#include "shell/MainViewPanes.h"

#include "foundation/Secret.h"

#include <QPointer>
#include <QRectF>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace etrade {

class LockScreenPanel : public TradeLockPanel {
    Q_OBJECT
public:
    // The panel keeps the hub but does not register with the quote connection.
    LockScreenPanel(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    TradeDelegate* tradeDelegate() const { return tradeDelegate_.get(); }
    void setTradeDelegate(TradeDelegate* delegate) override { tradeDelegate_ = delegate; }

    bool showOver(QWidget* host) override;
    // Sets the frame (widget geometry in the parent) and lays the controls out again.
    void setFrame(const QRectF& frame);

    // A field's text held as a secret; the field's own copy is the caller's to clear.
    static platform::Secret<std::string> secretText(const QLineEdit& field);

protected:
    // Whether the client state asks for the panel now.
    virtual bool wanted() const = 0;
    // The panel's part of a host of this size, as widget geometry.
    virtual QRect areaIn(const QSize& host) const = 0;
    // Places every control for the panel's current size.
    virtual void layoutControls() = 0;

    // A control at a frame whose origin is the panel's bottom left (y grows upward).
    void place(QWidget* control, const QRectF& bottomUp) const;
    // The controls in the panels' look: system font, the text colour as the light appearance
    // shows it, clear or white ground.
    QLabel* makeLabel(const QString& text, double fontPx, const QColor& color);
    QPushButton* makeButton(const QString& title);
    // The modal alert "提示" over the panel's window; true when "确定" closed it.
    bool alert(const QString& text, bool withCancel = false);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool darkLook() const;
    // The palette and the labels' colours for the appearance now shown.
    void applyLook();

    DelegateRef<TradeDelegate> tradeDelegate_;
    QPointer<QWidget> host_;
};

}  // namespace etrade
