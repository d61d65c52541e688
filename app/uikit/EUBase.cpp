#include "uikit/EUBase.h"

#include "quote/EComm.h"
#include "quote/QuoteRequests.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

namespace etrade {

EUBase::EUBase(const QRectF& frame, EGetData* theData, QWidget* parent) : EUBase(frame, parent) {
    sides_ = HubSides::of(theData);
    drawFlag = true;
    if (sides_.quotes && sides_.quotes->g_pEComm()) {
        windindex = sides_.quotes->g_pEComm()->areceiver().SetWinobjs(this);
    }
}

EUBase::EUBase(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame.toRect());
    setFocusPolicy(Qt::StrongFocus);  // every pane can take the keyboard focus
}

// Quote panes stay registered; the registry skips a receiver that no longer exists.
EUBase::~EUBase() = default;

void EUBase::setEGetData(EGetData* hub) { sides_ = HubSides::of(hub); }

void EUBase::OnScreenSizeChange(float, float) {}

void EUBase::dealKeyBoardEvent(QKeyEvent*) {}

void EUBase::paintEvent(QPaintEvent* event) {
    if (!drawFlag) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}

void EUBase::keyPressEvent(QKeyEvent* event) {
    event->accept();  // never handed on to the parent's own key handling
    if (auto* d = operProcessDelegate_.get()) {
        d->getKeyBoardEvent(event);
    }
}

}  // namespace etrade
