#include "tradeviews/PlaceholderTradePages.h"

#include <QPaintEvent>
#include <QPainter>

namespace etrade {
namespace {

template <class T>
TradePageMakers::Maker<T> titledMaker(const char* title) {
    // The lambda keeps the bare pointer, not a copy, so the title must outlive the maker; the
    // literals passed below do.
    return [title](EGetData* data, const QRectF& frame, QWidget* parent) -> T* {
        return new PlaceholderTradePage<T>(frame, data, parent, QString::fromUtf8(title));
    };
}

template <class T>
TradePageMakers::TaggedMaker<T> taggedMaker(const char* title) {
    return [title](EGetData* data, const QRectF& frame, QWidget* parent, std::int32_t) -> T* {
        return new PlaceholderTradePage<T>(frame, data, parent, QString::fromUtf8(title));
    };
}

}  // namespace

void paintTradePlaceholder(QWidget& page, const QString& title) {
    QPainter painter(&page);
    const QPalette& p = page.palette();
    painter.fillRect(page.rect(), p.color(QPalette::Window));
    painter.setPen(p.color(QPalette::Mid));
    // The outline is drawn one pixel beyond the rectangle's width and height: on a page 100 wide,
    // 99 puts the right edge on the last column, 99.
    painter.drawRect(page.rect().adjusted(0, 0, -1, -1));
    painter.setPen(p.color(QPalette::WindowText));
    painter.drawText(page.rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop, title);
    painter.setPen(p.color(QPalette::PlaceholderText));
    painter.drawText(page.rect(), Qt::AlignCenter, QStringLiteral("（此页面尚在开发中）"));
}

TradePageMakers TradePageMakers::placeholders() {
    TradePageMakers makers;
    makers.orderEntry = titledMaker<OrderEntryPage>("委托下单");
    makers.query = taggedMaker<QueryPage>("查询");
    makers.cancel = taggedMaker<CancelPage>("撤单");
    makers.bank = titledMaker<BankPage>("银证转账");
    makers.password = titledMaker<PasswordPage>("修改密码");
    return makers;
}

}  // namespace etrade
