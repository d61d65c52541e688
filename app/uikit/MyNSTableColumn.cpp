#include "uikit/MyNSTableColumn.h"

#include "uikit/BundleImages.h"
#include "uikit/iTableHeaderView.h"

namespace etrade {

MyNSTableColumn::MyNSTableColumn(const QString& identifier, QObject* parent)
    : QObject(parent), identifier_(identifier) {
    InitSort();
}

void MyNSTableColumn::InitSort() {
    psortUp_ = BundleImages::named(QStringLiteral("up_quick"));
    psortDown_ = BundleImages::named(QStringLiteral("down_quick"));
}

void MyNSTableColumn::attach(iTableHeaderView* header, int section) {
    header_ = header;
    section_ = section;
    if (header_) {
        header_->setIndicatorImage(section_, indicator_);
    }
}

void MyNSTableColumn::ShowSortInfo(int sortType) {
    switch (sortType) {
    case -1: indicator_ = psortUp_; break;
    case 1: indicator_ = psortDown_; break;
    case 0: indicator_ = QImage(); break;
    default: return;
    }
    if (header_) {
        header_->setIndicatorImage(section_, indicator_);
    }
}

}  // namespace etrade
