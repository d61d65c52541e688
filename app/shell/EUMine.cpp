/*
 * Builds a pane filled by a single read-only text view and keeps that view at the pane's full size
 * through the constructor, setFrame and resizeEvent alike.
 */
#include "shell/EUMine.h"

#include "uikit/CustonTextView.h"

#include "ui/Fonts.h"

#include <QPalette>
#include <QResizeEvent>

namespace etrade {

EUMine::EUMine(const QRectF& frame, EGetData* theData, QWidget* parent)
    : EUBase(frame, theData, parent), viewRect_(frame), textView_(new CustonTextView(this)) {
    textView_->setGeometry(0, 0, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
    textView_->setReadOnly(true);
    textView_->setFont(platform::ui::Fonts::systemFont(kFontPx));
    QPalette palette = textView_->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(192, 192, 0));
    textView_->setPalette(palette);
    textView_->setAutoFillBackground(true);
    textView_->setFocusDelegate(this);
}

void EUMine::setFrame(const QRectF& frame) {
    setGeometry(frame.toRect());
    viewRect_ = frame;
    offset_X = static_cast<float>(frame.x());
    offset_Y = static_cast<float>(frame.y());
    // The text view is placed in the pane's own coordinates, which start at 0,0, so it takes only
    // the size of the frame; the position goes to the pane's geometry and the offsets.
    textView_->setGeometry(0, 0, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
}

void EUMine::resizeEvent(QResizeEvent* event) {
    EUBase::resizeEvent(event);
    textView_->setGeometry(0, 0, width(), height());
}

}  // namespace etrade
