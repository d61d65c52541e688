#pragma once
// A read-only text pane of the main view: a black text view with olive text over the whole
// pane. The main view keeps it over the trading pane's place and hides it on every page
// change; no page shows it, and nothing fills its text.

#include "uikit/EUBase.h"
#include "uikit/getFocusDelegate.h"

#include <QRectF>
#include <QString>
#include <cstdint>

class QResizeEvent;

namespace etrade {

class CustonTextView;
class EGetData;

class EUMine final : public EUBase, public getFocusDelegate {
    Q_OBJECT
public:
    static constexpr int kFontPx = 15;

    EUMine(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    // Takes the rectangle (in the parent's coordinates); the text view fills it.
    void setFrame(const QRectF& frame);

    CustonTextView* textView() const { return textView_; }
    QRectF viewRect() const { return viewRect_; }

    // The text view's keys change nothing.
    void getFocus(int) override {}
    void getEnter(int) override {}
    void getEsc(int) override {}
    void getKeyUp(QKeyEvent*) override {}

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Draws nothing of its own.
    void paintEvent(QPaintEvent*) override {}

private:
    QRectF viewRect_;
    CustonTextView* textView_;
};

}  // namespace etrade
