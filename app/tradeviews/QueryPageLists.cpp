#include "tradeviews/QueryPageLists.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/Appearance.h"
#include "ui/Alert.h"
#include "ui/QtAppearance.h"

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
        format_ = std::make_unique<AnswerCellFormat>(std::make_shared<GridPaletteAppearance>(), state.m_fiosversion);
        lists_ = std::make_unique<TradeQueryLists>(state, trade, *format_);
        lists_->setAlertPresenter([&owner](const std::string& title, const std::string& text, const std::string&) {
            platform::ui::Alert::show(QString::fromStdString(title), QString::fromStdString(text), false,
                                      owner.window());
            return 1;
        });
    }
    return *lists_;
}

}  // namespace etrade
