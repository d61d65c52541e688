#pragma once
// Stand-ins for the trading pages that do not exist yet: each is a titled empty page that
// keeps what the switcher tells it (its kind).

#include "tradeviews/TradePages.h"

#include <QString>

namespace etrade {

// Paints a stand-in: its title at the top on the page's ground.
void paintTradePlaceholder(QWidget& page, const QString& title);

template <class Base>
class PlaceholderTradePage final : public Base {
public:
    PlaceholderTradePage(const QRectF& frame, EGetData* hub, QWidget* parent, QString title)
        : Base(frame, hub, parent), title_(std::move(title)) {}
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override { paintTradePlaceholder(*this, title_); }

private:
    QString title_;
};

}  // namespace etrade
