#include "tradeviews/ETradeWTView.h"

#include "tradeviews/WtNumbers.h"
#include "tradeviews/WtOrderCheck.h"

#include "quote/CodeTables.h"
#include "quote/EComm.h"
#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/HqResultData.h"
#include "records/SinHqInfo.h"
#include "uikit/CustonTextField.h"
#include "uikit/FieldChoice.h"
#include "uikit/NSLabel.h"
#include "uikit/myTableView2.h"

#include "foundation/MainLoop.h"

#include <QPointer>
#include <array>
#include <chrono>
#include <optional>

namespace etrade {
namespace {

constexpr std::int32_t kCombinedQuote = 4651, kFiveLevels = 4603;
constexpr std::int16_t kQuoteRequest = 1;
constexpr auto kFollowUp = std::chrono::milliseconds(21);
constexpr float kTiny = 0.00001f;

bool isReverseRepo(const std::string& code) {
    static constexpr std::array<const char*, 18> kCodes = {"204001", "204002", "204003", "204004", "204007", "204014",
                                                           "204028", "204091", "204182", "131800", "131801", "131802",
                                                           "131803", "131805", "131806", "131809", "131810", "131811"};
    for (const char* c : kCodes)
        if (code == c) return true;
    return false;
}

std::string levelAt(const std::vector<std::string>& values, std::size_t i) {
    return i < values.size() ? values[i] : std::string();
}

// The quote of the security the trader means among the markets' answers for `code`: the one
// of `market` when it answered; else a tradable security before an index that shares its
// code, the broker's market for the code choosing between two tradable ones.
const SinHqInfo* meantQuote(const std::vector<SinHqInfo>& rows, const std::string& code, std::int32_t market,
                            std::optional<std::int32_t> brokerMarket) {
    const SinHqInfo* found = nullptr;
    const SinHqInfo* tradable = nullptr;
    for (const SinHqInfo& r : rows) {
        if (r.gpcode != code && !r.gpcode.empty()) continue;
        if (market >= 0 && r.setcode == market) return &r;
        if (!found) found = &r;
        if (r.zsflag) continue;
        if (!tradable || (brokerMarket && r.setcode == *brokerMarket)) tradable = &r;
    }
    return tradable ? tradable : found;
}

QColor against(float value, float base) {
    if (value > base) return Qt::red;
    if (value < base) return {0, 192, 0};
    return Qt::black;
}

}  // namespace

void ETradeWTView::QueryGpInfo() {
    const std::int32_t T = hubTradeType();
    if ((T == WtOrderKinds::kExtendFinancing || T == WtOrderKinds::kExtendShort) && !m_bsdmmgnflag) return;
    if (gpcodeText->text().size() != 6) return;
    // An order out keeps the button busy until its outcome, whatever code is typed meanwhile:
    // the page keeps one order's description, and a second one sent would take its place.
    if (!timedOut_.out()) stopanimate();
    cleanscreen2();
    m_strzqdm = codeText();
    pkShowArray.clear();
    fztjg = fdtjg = fkcbxj = currClose = 0;
    m_bolhg = false;
    update();
    model_->reload();
    m_bfirstqueryflag = true;
    isGZNHG = isReverseRepo(m_strzqdm) && T == WtOrderKinds::kSell;
    OnQueryHq2();
}

void ETradeWTView::sendQuote(const Bytes& body) {
    if (m_strzqdm.size() != 6) return;
    QuoteRequests* quotes = quoteRequests();
    if (!quotes || !quotes->g_pEComm()) return;
    quotes->g_pEComm()->AsyncSendData(body, static_cast<std::uint16_t>(body.size()),
                                      static_cast<std::int16_t>(windindex), kQuoteRequest);
}

void ETradeWTView::OnQueryHq2() {
    // A code alone is asked of both markets: an index may have the code of a security of the
    // other market, and the answer of a market asked to find the code itself may be the index.
    if (handedMarket_ < 0)
        sendQuote(QuoteRequests::getCombHQReq("0" + m_strzqdm + "1" + m_strzqdm, 2));
    else
        sendQuote(QuoteRequests::getCombHQReq3(m_strzqdm, handedMarket_, 1));
}
void ETradeWTView::OnQueryHq() { sendQuote(QuoteRequests::getCombHQReq3(m_strzqdm, m_setcode, 1)); }
void ETradeWTView::GetZstFxtHqData() {
    sendQuote(QuoteRequests::getCombHQReq2(std::to_string(m_setcode) + m_strzqdm, 1));
}

void ETradeWTView::refreshHqData() {
    m_brefreshflag = true;
    if (m_strzqdm.size() != 6 || !tradeRequests()) return;
    refreshTimer_.cancel();
    refreshTimer_ = tradeRequests()->mainLoop().postDelayed(kFollowUp, [page = QPointer<ETradeWTView>(this)] {
        if (page) page->OnQueryHq();
    });
}

void ETradeWTView::OnReceiveData(std::int32_t funcCode, std::int32_t, const HqResultData& hqResult) {
    if (hqResult.resultStat <= 0) return;
    if (funcCode == kCombinedQuote && hqResult.resultStat == 1) dealCombinedQuote(hqResult);
    if (funcCode == kFiveLevels) dealFiveLevels(hqResult);
}

void ETradeWTView::focusField(QWidget* field) {
    if (field->window() && field->isVisibleTo(window())) field->setFocus();
}

void ETradeWTView::focusAndChoose(CustonTextField* field) { FieldChoice::focusAndChoose(field); }

void ETradeWTView::dealCombinedQuote(const HqResultData& hqResult) {
    std::vector<SinHqInfo> rows;
    std::int32_t total = 0;
    QuoteRequests::getCombHQAnsNew(rows, total, hqResult);
    HubState* state = hubState();
    if (rows.empty()) {
        if (!m_bfirstqueryflag) return;
        m_bfirstqueryflag = false;
        const auto rule =
            state && state->clientinfos ? state->clientinfos->GetScStructInfo(m_strzqdm, -1) : std::nullopt;
        // Neither the quote nor any market rule knows the code, or the rule's market is
        // known whole and lists no such security: nothing is sent for it.
        const CodeTables* codes = codeTables();
        if (!rule || (codes && !codes->holdsCode(m_strzqdm, rule->setcode).value_or(true))) {
            refuseCode("证券代码不存在!");
            return;
        }
        clearPrice();
        OnUpdateSetCode(rule->setcode);
        focusField(gppriceText);
        if (m_bOnlyRunOne && !IsBuyGn()) {
            m_bOnlyRunOne = false;
            OnGpMaxBuySell();
        }
        return;
    }
    const auto rule = state && state->clientinfos ? state->clientinfos->GetScStructInfo(m_strzqdm, -1) : std::nullopt;
    const SinHqInfo* meant = meantQuote(rows, m_strzqdm, m_bfirstqueryflag ? handedMarket_ : m_setcode,
                                        rule ? std::optional<std::int32_t>(rule->setcode) : std::nullopt);
    if (!meant) return;
    const SinHqInfo& r = *meant;
    // An index has no book to trade against: its figures are not prices.
    if (r.zsflag) {
        refuseCode("指数不能委托交易!");
        return;
    }
    if (m_bfirstqueryflag) {
        if (hubTradeType() != WtOrderKinds::kSubscribe) gpnameLabel->setText(QString::fromStdString(r.gpname));
        OnUpdateSetCode(r.setcode);
    }
    const std::string ask1 = levelAt(r.sellP, 0);
    const std::string bid1 = levelAt(r.buyP, 0);
    m_xsflag = r.dataPre;
    // A price field the trader has touched is the trader's, emptied or not: filled under the
    // keys, a price would be offered that was never typed, or read with the typing after it.
    if (gppriceText->text().isEmpty() && !priceTyped_) {
        std::string candidate = IsBuyGn() ? ask1 : bid1;
        if (!(WtNumbers::doubleValue(candidate) > kTiny)) {
            if (r.nowP > kTiny)
                candidate = WtNumbers::price(r.nowP, m_xsflag);
            else if (r.closeP > kTiny)
                candidate = WtNumbers::price(r.closeP, m_xsflag);
        }
        const bool limitWay = m_nsjwtfsdm == WtOrderKinds::kLimitOrder || m_nsjwtfsdm == WtOrderKinds::kAfterHoursFixed;
        if (limitWay && m_strzqdm.size() == 6 && !(WtNumbers::doubleValue(priceText()) > kTiny) &&
            WtNumbers::doubleValue(candidate) > kTiny)
            offerPrice(candidate);
    }
    currClose = r.closeP;
    fztjg = r.topP;
    fdtjg = r.lowP;
    fnow = r.nowP;
    fkcbxj = 0;
    if (QuoteRequests::GetBreedTypeStr2(static_cast<std::int16_t>(m_setcode), m_strzqdm) == "KCB") {
        const float ask = static_cast<float>(WtNumbers::doubleValue(ask1));
        const float bid = static_cast<float>(WtNumbers::doubleValue(bid1));
        const auto firstOf = [&](float a, float b) {
            if (a > kTiny) return a;
            if (b > kTiny) return b;
            if (r.nowP > kTiny) return r.nowP;
            return r.closeP;
        };
        float bound = 0;
        if (IsBuyGn()) {
            bound = firstOf(ask, bid) * 1.02f;
            if (bound > kTiny && fztjg > kTiny && fztjg < bound) bound = fztjg;
        } else {
            bound = firstOf(bid, ask) * 0.98f;
            if (bound > kTiny && fdtjg > kTiny && fdtjg > bound) bound = fdtjg;
        }
        fkcbxj = bound;
    }
    bool queryMax = false;
    if (m_bOnlyRunOne) {
        if (!IsBuyGn()) {
            queryMax = true;
            m_bOnlyRunOne = false;
        }
    } else if (!m_brefreshflag && hubTradeType() != WtOrderKinds::kCollateral) {
        focusField(gppriceText);
        queryMax = true;
    }
    if (showType > 0) GetZstFxtHqData();
    if (queryMax) OnGpMaxBuySell();
    model_->reload();
}

void ETradeWTView::refuseCode(const std::string& message) {
    m_bfirstqueryflag = false;
    // Emptying the form forgets the code, so later answers for it are dropped.
    cleanscreen();
    tellCustomer(message, WtOrderCheck::kCodeTag);
}

void ETradeWTView::dealFiveLevels(const HqResultData& hqResult) {
    std::vector<SinHqInfo> rows;
    if (const QuoteRequests* quotes = quoteRequests()) quotes->getCombHQAns(rows, hqResult);
    if (!rows.empty()) {
        const SinHqInfo& r = rows.front();
        if (r.gpcode != m_strzqdm && !r.gpcode.empty()) return;
        m_xsflag = r.dataPre;
        dealPKArray1(r);
        update();
        model_->reload();
    }
    if (m_bfirstqueryflag && tradeRequests()) {
        m_bfirstqueryflag = false;
        switchTimer_.cancel();
        switchTimer_ = tradeRequests()->mainLoop().postDelayed(kFollowUp, [page = QPointer<ETradeWTView>(this)] {
            if (page) page->SwitchToZst();
        });
    }
}

void ETradeWTView::dealPKArray1(const SinHqInfo& r) {
    pkShowArray.clear();
    for (std::size_t i = 0; i < 5; ++i)
        pkShowArray.push_back({pkTitleArray[i], levelAt(r.sellP, 4 - i), levelAt(r.sellV, 4 - i)});
    for (std::size_t i = 0; i < 5; ++i)
        pkShowArray.push_back({pkTitleArray[5 + i], levelAt(r.buyP, i), levelAt(r.buyV, i)});
}

void ETradeWTView::SwitchToZst() {
    if (m_strzqdm.size() != 6) return;
    if (m_bdoublequeryflag) {
        m_bdoublequeryflag = false;
        return;
    }
    OperProcessDelegate* opener = operProcessDelegate();
    if (!opener) return;
    // The chart follows the code typed here, but the keys stay in the form: the price and the
    // quantity are typed next, and the chart's page takes the keys when it is shown.
    QPointer<QWidget> typing = window()->focusWidget();
    if (typing && !isAncestorOf(typing)) typing = nullptr;
    opener->getHQProcess(m_strzqdm, m_setcode, 6001, -1, 1);
    if (typing) typing->setFocus(Qt::OtherFocusReason);
}

int ETradeWTView::numberOfRows() const { return m_bsdmmgnflag ? 0 : 14; }

std::string ETradeWTView::cellText(int row, int column) const {
    if (row < 0) return {};
    const auto held = static_cast<std::size_t>(row);
    if (held < pkShowArray.size()) {
        if (m_strzqdm.size() != 6) return {};
        const PankouRow& level = pkShowArray[held];
        if (column == 0) return level.name;
        if (column == 1) return WtNumbers::doubleValue(level.price) > kTiny ? level.price : std::string();
        return WtNumbers::longValue(level.vol) > 0 ? level.vol : std::string();
    }
    static constexpr std::array<const char*, 14> kTitles = {"卖五", "卖四", "卖三", "卖二", "卖一", "买一", "买二",
                                                            "买三", "买四", "买五", "涨停", "跌停", "现价", "昨收"};
    if (column == 0) return row < 14 ? kTitles[held] : std::string();
    if (column != 1 || row < 10 || row > 13 || m_strzqdm.size() != 6) return {};
    const float value = row == 10 ? fztjg : row == 11 ? fdtjg : row == 12 ? fnow : currClose;
    return value > kTiny ? WtNumbers::price(value, m_xsflag) : std::string();
}

QColor ETradeWTView::cellColour(int row, int column) const {
    if (column == 0 || row < 0) return Qt::black;
    const auto held = static_cast<std::size_t>(row);
    if (held < pkShowArray.size()) {
        if (column == 1) return against(static_cast<float>(WtNumbers::doubleValue(pkShowArray[held].price)), currClose);
        return row < 5 ? QColor(Qt::blue) : QColor(Qt::red);
    }
    if (column == 2) return Qt::black;
    if (row == 10) return Qt::red;
    if (row == 11) return {0, 192, 0};
    // The last price is coloured against the previous close; the STAR bound only stands
    // in for the other rows.
    if (row == 12) return against(fnow, currClose);
    return against(fkcbxj, currClose);
}

void ETradeWTView::singleClick(int row) {
    myTableView->clearSelection();
    std::string text;
    if (row >= 0 && static_cast<std::size_t>(row) < pkShowArray.size()) {
        text = pkShowArray[static_cast<std::size_t>(row)].price;
    } else if (row >= 10 && row <= 13) {
        const float value = row == 10 ? fztjg : row == 11 ? fdtjg : row == 12 ? fnow : currClose;
        if (value > kTiny) text = WtNumbers::price(value, m_xsflag);
    }
    if (!text.empty()) gppriceText->setText(QString::fromStdString(text));
    focusField(gppriceText);
    if (!text.empty()) priceChanged();
}

void ETradeWTView::getEnter(int tag) {
    if (tag == kCodeTag) {
        focusField(gppriceText);
    } else if (tag == kPriceTag) {
        focusField(gpnumText);
    } else if (tag == kNumTag) {
        focusField(doneButton);
        doneButtonClick();
    }
}

}  // namespace etrade
