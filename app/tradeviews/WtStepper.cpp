/*
 * Builds the two arrow buttons of a stepper and sends their clicks through one step function,
 * which changes the value, without limits, before it calls the owner's action.
 */
#include "tradeviews/WtStepper.h"

#include <QToolButton>

namespace etrade {

WtStepper::WtStepper(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(down_, &QToolButton::clicked, this, [this] { stepDown(); });
}

void WtStepper::stepUp() { step(increment_); }
void WtStepper::stepDown() { step(-increment_); }

void WtStepper::step(double by) {
    value_ += by;
    if (action_) action_();
}

void WtStepper::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: a height of 25 gives 12 above and 13 below.
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace etrade
