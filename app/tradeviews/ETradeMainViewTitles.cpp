// The title and the highlighted button of each page the pane shows.
#include "tradeviews/ETradeMainView.h"

#include "ui/QtAppearance.h"

#include <QLabel>
#include <QPushButton>
#include <initializer_list>
#include <string_view>

namespace etrade {
namespace {

// Turns a page's pair of numbers, typeID and paraOne, into the pane's title and the one page
// button lit in colour. The pairs sit in a constant table that is searched from the top, and the
// row found names a button, a colour and a title, of which the button and the title may be left
// out. dealTitleAndButton drives it: it records the page, resets the buttons, looks up the row,
// then lights the button and sets the title. A new page normally needs only a new row.
enum class Highlight { None, Red, Green, Blue };

struct TitleRow {
    std::int32_t typeID;
    // The list only points at its numbers. They last as long as the static table does, and copying
    // a row does not copy them.
    std::initializer_list<std::int32_t> paraOnes;  // empty: any
    std::int32_t button;  // a page button's tag, or 0
    // Read only when the row's button is found, so rows with button 0 carry None.
    Highlight colour;
    std::string_view title;  // empty: the highlighted button's own title
};

// clang-format off
const TitleRow kTitleRows[] = {
    {6101, {0}, ETradeMainView::kBuy, Highlight::Red, ""},
    {6101, {1}, ETradeMainView::kSell, Highlight::Green, ""},
    {6101, {2}, ETradeMainView::kMarginBuy, Highlight::Red, "融资买入"},
    {6101, {3}, ETradeMainView::kShortSell, Highlight::Green, "融券卖出"},
    {6101, {8}, 0, Highlight::None, "担保品划转"},
    {6101, {20}, 0, Highlight::None, "卖券还款"},
    {6101, {21}, 0, Highlight::None, "买券还券"},
    {6101, {22}, 0, Highlight::None, "直接还款"},
    {6101, {23}, 0, Highlight::None, "现券还券"},
    {6101, {24}, 0, Highlight::None, "新股申购"},
    {6101, {29}, 0, Highlight::None, "融资合约展期"},
    {6101, {30}, 0, Highlight::None, "融券合约展期"},
    {6102, {2}, 0, Highlight::None, "股东列表"},
    {6102, {6}, ETradeMainView::kHoldings, Highlight::Blue, "资金股份"},
    {6102, {35}, 0, Highlight::None, "对账单"},
    {6102, {57}, 0, Highlight::None, "历史委托"},
    {6102, {58}, 0, Highlight::None, "历史成交"},
    {6102, {59}, 0, Highlight::None, "成交汇总"},
    {6102, {60}, 0, Highlight::None, "资金流水"},
    {6102, {61}, 0, Highlight::None, "配号查询"},
    {6102, {100}, 0, Highlight::None, "新股申购额度查询"},
    {6102, {102}, 0, Highlight::None, "综合信用查询"},
    {6102, {103}, 0, Highlight::None, "信用合约查询"},
    {6102, {104}, 0, Highlight::None, "信用融券合约查询"},
    {6102, {105}, 0, Highlight::None, "信用负债查询"},
    {6102, {106}, 0, Highlight::None, "标的证券查询"},
    {6102, {107}, 0, Highlight::None, "担保品证券查询"},
    {6102, {15, 108}, 0, Highlight::None, "中签查询"},  // 15: the function tree's item
    {6102, {119}, 0, Highlight::None, "担保品划转撤单"},
    {6102, {120}, 0, Highlight::None, "担保品划转查询"},
    {6102, {121}, 0, Highlight::None, "信用上限查询"},
    {6102, {122}, 0, Highlight::None, "待缴款查询"},
    {6102, {123}, 0, Highlight::None, "新股申购"},
    {6102, {124}, 0, Highlight::None, "可申购新股查询"},
    {6102, {142}, 0, Highlight::None, "交割单"},
    {6102, {145}, 0, Highlight::None, "合约展期申请查询"},
    {6102, {149}, 0, Highlight::None, "风险等级查询"},
    {6102, {151}, 0, Highlight::None, "自定义负债偿还顺序"},
    {6102, {156}, 0, Highlight::None, "融券标的证券查询"},
    {6102, {157}, 0, Highlight::None, "融资标的证券查询"},
    {6102, {159}, 0, Highlight::None, "负债流水查询"},
    {6102, {160}, 0, Highlight::None, "未平仓合约查询"},
    {6102, {161}, 0, Highlight::None, "已平仓合约查询"},
    {6102, {162}, 0, Highlight::None, "委托汇总"},
    {6102, {163}, 0, Highlight::None, "签约信息查询"},
    {6102, {211}, ETradeMainView::kDeal, Highlight::Blue, "当日成交"},
    {6103, {14}, ETradeMainView::kTransfer, Highlight::Blue, "银证转账"},
    {6103, {16, 50}, 0, Highlight::None, "银行余额"},
    {6103, {115}, 0, Highlight::None, "资金转账"},
    {6103, {143}, 0, Highlight::None, "转账查询"},
    {6104, {7, 120, 138}, ETradeMainView::kCancel, Highlight::Blue, ""},
    {6104, {12}, 0, Highlight::None, "当日委托"},
    {6107, {}, 0, Highlight::None, "修改密码"},
};
// clang-format on

const TitleRow* titleRowFor(std::int32_t typeID, std::int32_t paraOne) {
    // The first match wins, so a row with an empty list must come after rows of the same typeID
    // that name their numbers.
    for (const TitleRow& row : kTitleRows) {
        // paraOne means nothing without its typeID: 120 is a query page under 6102 but lights the
        // cancel button under 6104.
        if (row.typeID != typeID) continue;
        if (row.paraOnes.size() == 0) return &row;
        for (std::int32_t p : row.paraOnes)
            if (p == paraOne) return &row;
    }
    return nullptr;
}

QColor colourOf(Highlight h) {
    switch (h) {
    case Highlight::Red: return QColor(Qt::red);
    case Highlight::Green: return QColor(0, 170, 0);
    // Pure blue is unreadable on the dark ground.
    case Highlight::Blue: return platform::ui::QtAppearance::paletteIsDark() ? QColor(100, 160, 255) : QColor(Qt::blue);
    case Highlight::None: break;
    }
    // An invalid QColor, for None. No row in the table pairs None with a button, so the caller
    // does not get here at present.
    return {};
}

}  // namespace

void ETradeMainView::dealTitleAndButton(std::int32_t typeID, std::int32_t paraOne) {
    // Leaves before anything changes: page number, lit button and title all stay those of the
    // previous page.
    if (typeID == 6105) return;
    currIndex = typeID;
    // Before the lookup, so that a pair without a row also gets the reset, and before the new
    // highlight, which it would otherwise undo.
    resetAllButton();
    const TitleRow* row = titleRowFor(typeID, paraOne);
    // The old title stays here, though currIndex has already moved on.
    if (!row) return;
    // With 6101 and 0 the row has a button but no title, so the title becomes that button's text.
    // If the button is null too, the title is left alone.
    QPushButton* lit = row->button ? button(row->button) : nullptr;
    if (lit) highlight(lit, colourOf(row->colour));
    if (!row->title.empty())
        titleText_->setText(QString::fromUtf8(row->title.data(), static_cast<qsizetype>(row->title.size())));
    else if (lit)
        titleText_->setText(lit->text());
}

}  // namespace etrade
