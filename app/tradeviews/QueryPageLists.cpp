/*
 * Builds a page's answer lists on the first get and sends their alerts on through tellFailure.
 * That posts a box for the failure to the main thread. A text stays in told_ from posting until
 * its box returns, which stops repeats in between.
 */
#include "tradeviews/QueryPageLists.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/Appearance.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"
#include "ui/QtAppearance.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

namespace etrade {
namespace {

class GridPaletteAppearance final : public Appearance {
public:
    bool isDark() const override { return platform::ui::QtAppearance::paletteIsDark(); }
};

}  // namespace

TradeQueryLists& QueryPageLists::get(HubState& state, const TradeRequests& trade, QWidget& owner) {
    if (!lists_) {
        // Made before the lists, which are handed a reference to it. The arguments count on this
        // first call only; later calls return the same lists.
        format_ = std::make_unique<AnswerCellFormat>(std::make_shared<GridPaletteAppearance>(), state.m_fiosversion);
        lists_ = std::make_unique<TradeQueryLists>(state, trade, *format_);
        lists_->setAlertPresenter([this, &owner](const std::string&, const std::string& text, const std::string&) {
            tellFailure(owner, queryName_ ? queryName_() : std::string(), text);
            return 1;
        });
    }
    return *lists_;
}

void QueryPageLists::tellFailure(QWidget& owner, const std::string& query, const std::string& text) {
    const std::string shown = (query.empty() ? std::string("查询") : query) + "失败\r" + text;
    if (!told_.insert(shown).second) return;
    // The page owns these lists: a call it outlives is dropped with it.
    platform::ui::MainThread::post(&owner, [this, owner = QPointer<QWidget>(&owner), shown] {
        if (owner) platform::ui::Alert::show(QString::fromStdString(shown), false, owner);
        // The page can go while the box is open, so owner is tested again before told_, which goes
        // with it, is touched.
        if (owner) told_.erase(shown);
    });
}

}  // namespace etrade
