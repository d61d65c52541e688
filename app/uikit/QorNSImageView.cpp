#include "uikit/QorNSImageView.h"

#include "uikit/ClickReport.h"

#include <QMouseEvent>
#include <QPixmap>

namespace etrade {

QorNSImageView::QorNSImageView(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void QorNSImageView::setImage(const QImage& image) { setPixmap(QPixmap::fromImage(image)); }

void QorNSImageView::initWithTarget(QObject* target, Action action) {
    target_ = target;
    action_ = std::move(action);
}

void QorNSImageView::setAlpha(float alpha) {
    alpha_ = alpha;
    setViewOpacity(this, alpha);
}

void QorNSImageView::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (userInteractionEnabled_) {
        postClickReport(this, &QorNSImageView::target_, &QorNSImageView::action_);
    }
}

}  // namespace etrade
