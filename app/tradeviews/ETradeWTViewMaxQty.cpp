/*
 * Finds out how much can be bought or sold for the code, price and way on the page, and steps the
 * quantity and price fields. OnGpMaxBuySell chooses the request and its flag, sendMaxQty counts it
 * in maxQueriesOut_, and dealMaxQtyAnswer shows the result and hands over to maximumIn, which
 * releases a waiting confirmation once no query is out. The last question is remembered so that on
 * most paths an unchanged one is not sent twice; resetting lastprice forces the next one through.
 * The rest fills the subscription, collateral and repayment panels.
 */
#include "tradeviews/ETradeWTView.h"

#include "tradeviews/WtControls.h"
#include "tradeviews/WtNumbers.h"
#include "tradeviews/WtStepper.h"

#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/ParseRecv.h"
#include "ui/MainThread.h"
#include "uikit/CustonTextField.h"
#include "uikit/NSLabel.h"

#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <utility>
#include <cmath>

namespace etrade {
namespace {

// These numbers go out as the request index and come back as the reqIndex that dealMaxQtyAnswer
// switches on.
constexpr std::int16_t kMaxQty = 5, kHoldings = 6, kCollateralMax = 112, kRepayFigures = 113, kCreditAssets = 155;
// A price at or below this counts as not entered, so a field showing 0.000 is treated like an
// empty one.
constexpr double kNoPrice = 0.00001;
// As many decimals as a price is ever written with.
constexpr std::int32_t kMaxPriceDecimals = 9;

std::string labelText(const QLabel* label) { return label->text().toStdString(); }

}  // namespace

// Besides returning the flag, this sets m_nsjfsindex again from the title the box shows, falling
// back to 0 for a title not in the list. A buy gives 0 for a priced way and 67 for a market way; a
// sell gives 1 or 68. Kinds without a case give 0.
std::int32_t ETradeWTView::GetBsFlag() {
    const auto& names = m_setcode != 0 ? m_shsjwtfsmc : m_szsjwtfsmc;
    const auto at = std::find(names.begin(), names.end(), comboTitle(bjfsCombobox));
    m_nsjfsindex = at == names.end() ? 0 : static_cast<std::int32_t>(at - names.begin());
    switch (ntag()) {
    case WtOrderKinds::kAfterHoursBuy: return 102;
    case WtOrderKinds::kAfterHoursSell: return 103;
    case WtOrderKinds::kBuy: return m_bsjwtflag ? 67 : 0;
    case WtOrderKinds::kSell: return m_bsjwtflag ? 68 : 1;
    default: return 0;
    }
}

// Turns the hub's trade type into the flag sent with a maximum query. For a credit login it
// depends on wtfsOrder, so OnGpMaxBuySell stores that first: a credit sell gives 16 when wtfsOrder
// is 0 and 68 otherwise, while an ordinary login gives 1.
void ETradeWTView::getMRMCFlag() {
    const bool credit = creditLogin();
    switch (hubTradeType()) {
    case WtOrderKinds::kBuy:
        // The page's own tag decides here, through GetBsFlag, so a page tagged after-hours gets
        // 102 even where the hub's type is a plain buy.
        if (GetBsFlag() == 102)
            m_strMRMCFlag = 102;
        else
            m_strMRMCFlag = credit ? (wtfsOrder != 0 ? 67 : 15) : 0;
        break;
    case WtOrderKinds::kSell:
        if (GetBsFlag() == 103)
            m_strMRMCFlag = 103;
        else
            m_strMRMCFlag = credit ? (wtfsOrder != 0 ? 68 : 16) : 1;
        break;
    case WtOrderKinds::kMarginBuy: m_strMRMCFlag = 69; break;
    case WtOrderKinds::kShortSell: m_strMRMCFlag = 70; break;
    case WtOrderKinds::kSellToRepay: m_strMRMCFlag = 76; break;
    case WtOrderKinds::kBuyToReturn: m_strMRMCFlag = 71; break;
    case WtOrderKinds::kReturnSecurities: m_strMRMCFlag = 73; break;
    case WtOrderKinds::kSubscribe: m_strMRMCFlag = 58; break;
    case WtOrderKinds::kCollateral: m_strMRMCFlag = 74; break;
    case WtOrderKinds::kAfterHoursBuy: m_strMRMCFlag = 102; break;
    case WtOrderKinds::kAfterHoursSell: m_strMRMCFlag = 103; break;
    // A type without a case leaves the flag from the previous call in place.
    default: break;
    }
}

// Compares the page with what rememberQuery stored. An optional that is unset means no comparison
// is possible, so the query goes out; that is why resetting lastprice is enough to force one.
// Funds count only when withFunds is set, as the buy branch does.
bool ETradeWTView::sameAsLastQuery(std::int32_t flag, bool withFunds) const {
    if (!lastmaxzqdm || !lastprice || (withFunds && !lastkyzj)) return false;
    if (codeText() != *lastmaxzqdm || priceText() != *lastprice) return false;
    if (withFunds && labelText(moneynumText) != *lastkyzj) return false;
    return flag == lastbsflag && nlastsjwtflag == static_cast<std::uint8_t>(m_bsjwtflag);
}

// Call it after the sameness test, since it overwrites what that test compares with.
void ETradeWTView::rememberQuery(std::int32_t flag) {
    nlastsjwtflag = static_cast<std::uint8_t>(m_bsjwtflag);
    lastmaxzqdm = codeText();
    lastprice = priceText();
    lastkyzj = labelText(moneynumText);
    lastbsflag = flag;
    // The keys move on to the quantity once a query is made, unless maximumAgain has asked for the
    // focus to stay put.
    if (showType == 0 && !keepFocusOnQuery_) focusField(gpnumText);
}

// maxQueriesOut_ is the number of queries still waiting for an answer. A send that reports failure
// takes its own count back, or maximumIn would hold a confirmation for it.
void ETradeWTView::sendMaxQty(std::int16_t reqIndex, const std::string& price, std::int32_t num, std::int32_t flag) {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!trade || !state) return;
    // Counted before it goes: a refusal may come back at once.
    ++maxQueriesOut_;
    // The funds as shown: a float would carry 115399.30 as 115399.297.
    if (!trade->sendTradeWTData(reqIndex, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID, codeText(),
                                price, num, flag, WtNumbers::doubleValue(labelText(moneynumText))))
        --maxQueriesOut_;
}

void ETradeWTView::maximumIn() {
    // Held at zero, so a surplus answer cannot make the count negative and hide a later query.
    // With two queries out, the first answer leaves 1 and returns; the second reaches 0 and lets
    // the confirmation go on.
    maxQueriesOut_ = std::max(0, maxQueriesOut_ - 1);
    if (maxQueriesOut_ > 0 || !confirmAfterMaximum_) return;
    // Cleared before posting, so one waiting order leads to one confirmation.
    confirmAfterMaximum_ = false;
    stopanimate();
    // Not asked again: a maximum that got no answer would be asked for ever. Asked from the
    // window system's loop, not from the trade loop's turn that brought the maximum: the
    // confirmation waits for the trader, and the trade link goes on meanwhile.
    platform::ui::MainThread::post(this, [this] { doBuySell(); });
}

// The branches run from buying, through collateral and the credit kinds, to selling, and the first
// that fits ends the call. An ordinary sale of a code outside KCB asks for the holdings instead of
// a maximum.
void ETradeWTView::OnGpMaxBuySell() {
    const std::string code = codeText();
    if (code.size() != 6) return;
    if (ntag() == WtOrderKinds::kSubscribe) {
        focusField(gpnumText);
        return;
    }
    const bool S = QuoteRequests::GetBreedTypeStr2(static_cast<std::int16_t>(m_setcode), m_strzqdm) == "KCB";
    if (WtOrderKinds::isAfterHours(ntag()) && !S) return;
    // Has to come before the code lookup below, because it refreshes the m_nsjfsindex used there.
    std::int32_t flag = GetBsFlag();
    std::int32_t w = 0;
    if (m_setcode == 0 || m_setcode == 1) {
        const auto& codes = marketCodes();
        const auto at = static_cast<std::size_t>(m_nsjfsindex);
        w = at < codes.size() ? WtNumbers::intValue(codes[at]) : 0;
        wtfsOrder = w;
    }
    const bool credit = creditLogin();
    const double price = WtNumbers::doubleValue(priceText());
    // Written as a negated comparison so that a value that is not a number also counts as no
    // price.
    const bool noPrice = priceText().empty() || !(price > kNoPrice);
    const std::int32_t T = hubTradeType();
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();

    if (ntag() == WtOrderKinds::kBuy || ntag() == WtOrderKinds::kAfterHoursBuy || m_bolhg) {
        if (T == WtOrderKinds::kSell && isGZNHG) flag = 0;
        // A market order has no price of its own unless bkcbflag is set, where the field still
        // holds one that must be sent.
        const bool needsPrice = !(m_bsjwtflag && !bkcbflag);
        if (needsPrice && noPrice) {
            maxbuysellLabel->clear();
            // The maximum is gone: the next price asks again, even the one asked last.
            lastprice.reset();
            return;
        }
        // The credit flag replaces the plain one before the comparison, so the flag compared and
        // remembered is the one actually sent.
        if (credit) {
            getMRMCFlag();
            flag = m_strMRMCFlag;
        }
        // Funds are part of the comparison here: a changed amount of money asks again even for the
        // same code and price.
        if (sameAsLastQuery(flag, true)) return;
        // A market order without a price in the field sends the fixed text 1.000 in its place; w
        // carries the way's code.
        sendMaxQty(kMaxQty, m_bsjwtflag && !bkcbflag ? "1.000" : priceText(), w, flag);
        rememberQuery(flag);
        return;
    }
    // This branch and the credit one below skip the sameness test, so each call sends a query.
    // Here the number sent is a fixed 1 instead of the way's code.
    if (T == WtOrderKinds::kCollateral && !m_bsdmmgnflag) {
        if (state) state->inputSave.wtfs = '7';
        getMRMCFlag();
        flag = m_strMRMCFlag;
        sendMaxQty(kCollateralMax, m_bsjwtflag && !bkcbflag ? "1.000" : priceText(), 1, flag);
        rememberQuery(flag);
        return;
    }
    const bool creditKind = T == WtOrderKinds::kMarginBuy || T == WtOrderKinds::kShortSell ||
        T == WtOrderKinds::kBuyToReturn || T == WtOrderKinds::kReturnSecurities;
    if (creditKind && !m_bsdmmgnflag) {
        getMRMCFlag();
        flag = m_strMRMCFlag;
        sendMaxQty(kMaxQty, m_bsjwtflag && !bkcbflag ? "1.000" : priceText(), w, flag);
        rememberQuery(flag);
        return;
    }
    // Without a holder there is nothing to look up, so the label is emptied and the question is
    // remembered with flag 0.
    if (!m_gdmx) {
        maxbuysellLabel->clear();
        rememberQuery(0);
        return;
    }
    if (S) {
        if (noPrice) return;
        if (credit) {
            getMRMCFlag();
            flag = m_strMRMCFlag;
        }
        // The sell side leaves funds out of the comparison, so a change in the money shown does
        // not send the query again.
        if (sameAsLastQuery(flag, false)) return;
        sendMaxQty(kMaxQty, priceText(), w, flag);
    } else if (credit) {
        getMRMCFlag();
        flag = m_strMRMCFlag;
        if (sameAsLastQuery(flag, false)) return;
        sendMaxQty(kMaxQty, m_bsjwtflag ? "1.000" : priceText(), w, flag);
    } else {
        if (sameAsLastQuery(flag, false)) return;
        // Goes out through sendTradeQueryData and is not counted in maxQueriesOut_; the kHoldings
        // answer accordingly does not call maximumIn.
        if (trade && state)
            trade->sendTradeQueryData(kHoldings, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID);
    }
    rememberQuery(flag);
}

// Answers arrive here by request index. The two kinds sent through sendMaxQty must reach maximumIn
// whatever they contain, or the count would stay up and a waiting confirmation would never be
// released.
void ETradeWTView::dealMaxQtyAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    const ParseRecv& p = *parser;
    const bool usable = baddflag && !p.IsTimeOut();
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    switch (reqIndex) {
    case kMaxQty:
        if (usable) {
            // Asked at a price the field no longer holds (emptied, or typed anew and not yet
            // left), the figure would stand beside a price it was not asked for.
            const bool priceGone = (lastprice && *lastprice != priceText()) ||
                (maximumAtPrice() && gppriceText->text().trimmed().isEmpty());
            if (p.bsucflag && m_strzqdm.size() == 6 && !priceGone)
                WtControls::setTitle(maxbuysellLabel, std::to_string(WtNumbers::longValue(p.getFieldData(0, 201))));
            else
                maxbuysellLabel->clear();
        } else if (maxQueriesOut_ == 1) {
            // The last query out got no answer: what the label shows was asked for another
            // price or other funds, and an order checked against it would be misjudged. The
            // next price asks again, even the one asked last.
            maxbuysellLabel->clear();
            lastprice.reset();
        }
        // Comes after the label is settled: the test for the last query above still counts this
        // answer as out, and the confirmation this may post should find the new figure.
        maximumIn();
        return;
    case kCollateralMax:
        if (p.bsucflag && m_strzqdm.size() == 6) WtControls::setTitle(maxbuysellLabel, p.getFieldData(0, 201));
        maximumIn();
        return;
    case kHoldings: {
        if (!usable || !trade || !state || m_strzqdm.size() != 6) return;
        // Kept for chooseAccount, which works out the figure for another holder from it without a
        // new request.
        m_pGFCXParsers = parser;
        const std::string code = codeText();
        const std::string current = m_gdmx ? m_gdmx->gddm : std::string();
        const std::string holder = trade->GetGfGddm(parser.get(), code, current);
        // The holdings may name a different holder for this code. The page switches to it only if
        // the client's own list knows it; otherwise the chosen holder stays.
        if (!holder.empty() && holder != current && state->clientinfos) {
            if (const GdmxInfo* known = state->clientinfos->gdinfos->GetGddm(holder)) {
                m_gdmx = *known;
                if (const std::string d = m_gdmx->GetGdDescribe(); !d.empty()) setComboTitle(gddmCombobox, d);
            }
        }
        if (m_gdmx) state->saveDate.xwdm = m_gdmx->xwdm;
        // On a subscription page the maximum comes from ProcessQueryInfo, so the holdings must not
        // overwrite it.
        if (hubTradeType() != WtOrderKinds::kSubscribe) {
            const std::string kmsl =
                m_gdmx ? trade->GetKmsl(parser.get(), code, m_gdmx->gddm, m_gdmx->xwdm, m_gdmx->zjzh) : "0";
            WtControls::setTitle(maxbuysellLabel, std::to_string(WtNumbers::longValue(kmsl)));
        }
        return;
    }
    case kRepayFigures:
        if (!usable || !p.bsucflag) return;
        WtControls::setTitle(panels.kyjeLabel, p.getFieldData(0, 301));
        WtControls::setTitle(panels.xhkeLabel, p.getFieldData(0, 201));
        return;
    case kCreditAssets:
        if (!usable || !p.bsucflag) return;
        // The ratio in field 1172 is shown only when field 113 reads 1; otherwise the label keeps
        // its text.
        if (WtNumbers::intValue(p.getFieldData(0, 113)) == 1)
            m_wcdbbl->setText(QString::fromStdString("实时维持担保比例: " + p.getFieldData(0, 1172)));
        return;
    default: return;
    }
}

bool ETradeWTView::maximumAtPrice() const {
    // On the buy side the maximum is asked at the price, but a market order's at none of the
    // field's.
    const bool buySide = ntag() == WtOrderKinds::kBuy || ntag() == WtOrderKinds::kAfterHoursBuy || m_bolhg;
    // The same condition as needsPrice in OnGpMaxBuySell; the two have to change together, or
    // answers would be judged by another rule than the queries.
    return buySide && !(m_bsjwtflag && !bkcbflag);
}

void ETradeWTView::priceEmptied() {
    // With no price the maximum is gone, as when a field left empty asks for it.
    if (!maxbuysellLabel || !maximumAtPrice()) return;
    maxbuysellLabel->clear();
    lastprice.reset();
}

void ETradeWTView::maximumAgain() {
    if (m_bbusy || codeText().size() != 6) return;
    // Asked for the same code and price as the last, with the funds shown unchanged (the fast
    // window shows none), it would be taken for the one answered before the order.
    lastprice.reset();
    // Nobody asked: the keys stay where the trader has them.
    const bool keep = std::exchange(keepFocusOnQuery_, true);
    OnGpMaxBuySell();
    // The former value is put back instead of false, so a caller that had already set it is not
    // undone.
    keepFocusOnQuery_ = keep;
}

// A maximum that is not positive leaves the typed quantity alone.
void ETradeWTView::allNumClick() {
    const std::int64_t max = WtNumbers::longValue(labelText(maxbuysellLabel));
    if (max > 0) gpnumText->setText(QString::number(max));
}

// The stepper supplies only a direction, found by comparing it with its last value; the amount is
// stepped from the text in the field, so a typed quantity is the starting point.
void ETradeWTView::numChange() {
    const auto now = static_cast<std::int32_t>(numStepper->value());
    const bool up = now > static_cast<std::int32_t>(numValue);
    numValue = static_cast<float>(now);
    const std::string typed = gpnumText->text().toStdString();
    // Text that is no number is left for the check to refuse, not stepped from its digits.
    if (!typed.empty() && !WtNumbers::typedNumber(typed, 0)) return;
    std::int64_t q = WtNumbers::longValue(typed);
    const bool subscribe = hubTradeType() == WtOrderKinds::kSubscribe;
    if (bkcbflag) {
        const std::int64_t step = IsBuyGn() ? (subscribe ? xgsgMSGS : iVolSpinBuy) : iVolSpinSell;
        q += up ? step : -step;
        // Quantities between 0 and the minimum are jumped over. With m_fzdsl 200 and a step of 1,
        // 50 stepped up becomes 200, and 200 stepped down becomes 0. A subscription is merely kept
        // from going below zero.
        if (subscribe) {
            q = std::max<std::int64_t>(q, 0);
        } else if (up) {
            q = std::max<std::int64_t>(q, m_fzdsl);
        } else if (q < m_fzdsl) {
            q = 0;
        }
    } else {
        // The step is added without rounding to a multiple: with a step of 100, 250 becomes 350,
        // and 50 stepped down stops at 0.
        const std::int64_t step = m_ngzdw == 1 ? 1 : m_ngzdw == 2 ? 10 : subscribe ? xgsgMSGS : 100;
        q = std::max<std::int64_t>(q + (up ? step : -step), 0);
        if (bcybflag) {
            // The ceiling depends on the way of ordering and holds in both directions. A limit
            // order at 299950 stepped up by 100 ends at 300000.
            const std::int64_t cap = m_nsjwtfsdm == WtOrderKinds::kLimitOrder ? 300000
                : m_nsjwtfsdm == WtOrderKinds::kAfterHoursFixed               ? 1000000
                                                                              : 150000;
            q = std::min(q, cap);
        }
    }
    const std::int64_t max = WtNumbers::longValue(labelText(maxbuysellLabel));
    // A label without a positive figure sets no bound. With a maximum of 1200, a step that reaches
    // 1300 is brought back to 1200.
    if (max > 0 && max < q) q = max;
    gpnumText->setText(QString::number(q));
}

// As with the quantity, the stepper gives the direction and the field gives the value. With
// m_xsflag 2 the step is 0.01, so 10.00 becomes 10.01; with 3 it is 0.001. The result does not go
// below zero.
void ETradeWTView::priceChange() {
    const double now = priceStepper->value();
    const bool up = now > priceValue;
    priceValue = static_cast<float>(now);
    // One tick of the code's own precision: a step finer than the shown decimals would be
    // rounded away and the price would never move.
    const std::int32_t decimals = std::clamp(m_xsflag, 0, kMaxPriceDecimals);
    const double step = std::pow(10.0, -decimals);
    if (!priceText().empty() && !WtNumbers::typedNumber(priceText(), -1)) return;
    const double value = std::max(0.0, WtNumbers::doubleValue(priceText()) + (up ? step : -step));
    gppriceText->setText(QString::fromStdString(WtNumbers::price(value, decimals)));
    priceChanged();
}

// A repayment is an amount of money, so it moves by a fixed 0.01 with two decimals, whatever the
// precision of the code on the page.
void ETradeWTView::xjhkpriceChange() {
    const double now = panels.xjhkpriceStepper->value();
    const bool up = now > xjhkpriceValue;
    xjhkpriceValue = static_cast<float>(now);
    const std::string typed = panels.xjhkpriceText->text().toStdString();
    if (!typed.empty() && !WtNumbers::typedNumber(typed, -1)) return;
    const double amount = WtNumbers::doubleValue(typed);
    panels.xjhkpriceText->setText(
        QString::fromStdString(WtNumbers::price(std::max(0.0, amount + (up ? 0.01 : -0.01)), 2)));
}

// kyjeLabel is only the condition; the amount comes from xhkeLabel and is copied as text, so it
// keeps the digits shown. Both labels are filled by the kRepayFigures answer.
void ETradeWTView::xjhkAllMoneyButton() {
    if (WtNumbers::doubleValue(labelText(panels.kyjeLabel)) >= 0)
        panels.xjhkpriceText->setText(panels.xhkeLabel->text());
}

void ETradeWTView::AutoCheckWtsl() {
    const std::string typed = gpnumText->text().toStdString();
    // Only a quantity that reads is written afresh; other text stays for the check to refuse.
    if (!WtNumbers::typedNumber(typed, 0)) return;
    const std::int64_t q = WtNumbers::longValue(typed);
    // A zero stays as typed too, for the check to ask for a quantity in words.
    if (q > 0) gpnumText->setText(QString::number(q));
}

// Moves a row picked elsewhere, held in the hub's saved data, into the page. The row is used up:
// it is reset after reading, so a second subscription call without a new row takes the blanking
// branch.
void ETradeWTView::ProcessQueryInfo() {
    HubState* state = hubState();
    if (!state) return;
    DateSave& save = state->saveDate;
    const std::int32_t T = hubTradeType();
    const auto cell = [](const std::optional<std::vector<std::string>>& row, std::int32_t index) {
        const std::string* text = DateSave::cellAt(row, index);
        return text ? *text : std::string();
    };
    if (T == WtOrderKinds::kSubscribe) {
        if (save.arrayData) {
            gpnameLabel->setText(QString::fromStdString(cell(save.arrayData, save.m_nxgsg_nameindex)));
            WtControls::setTitle(panels.sgjgLabel, cell(save.arrayData, save.m_nxgsg_sgjgindex));
            WtControls::setTitle(panels.sgxxLabel, cell(save.arrayData, save.m_nxgsg_sgxxindex));
            WtControls::setTitle(panels.sgsxLabel, cell(save.arrayData, save.m_nxgsg_sgsxindex));
            const std::string* unit = DateSave::cellAt(save.arrayData, save.m_nxgsg_msgsindex);
            // Also the step of the quantity field for a subscription, with 100 standing in when
            // the row has no such cell.
            xgsgMSGS = unit ? WtNumbers::intValue(*unit) : 100;
            const std::string* most = DateSave::cellAt(save.arrayData, save.m_nxgsg_zdksindex);
            const std::string mostText = most ? *most : "0";
            // Read back from the label, so it must follow the line that fills sgsxLabel. The
            // smaller figure becomes the maximum: 5000 against an upper limit of 12000 shows 5000.
            const std::string upper = labelText(panels.sgsxLabel);
            WtControls::setTitle(maxbuysellLabel,
                                 WtNumbers::longValue(mostText) < WtNumbers::longValue(upper) ? mostText : upper);
            save.arrayData.reset();
        } else {
            gpnameLabel->setText({});
            panels.sgjgLabel->clear();
            panels.sgxxLabel->clear();
            panels.sgsxLabel->clear();
            xgsgMSGS = 100;
        }
    } else if (T == WtOrderKinds::kCollateral) {
        const std::string* most = DateSave::cellAt(save.arrayDataDBPHZ, save.m_nkmslindex);
        WtControls::setTitle(maxbuysellLabel, most ? *most : std::string());
        save.arrayDataDBPHZ.reset();
    }
}

// Asks for the two figures of the repayment panel, but not while the connection's breloginflag is
// set.
void ETradeWTView::getXJHKData() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!trade || !state || (trade->g_TradeComm() && trade->g_TradeComm()->breloginflag)) return;
    trade->sendTradeWTData(kRepayFigures, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID, "", "", 0,
                           0);
}

void ETradeWTView::OnGetWcdbbl() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    // onPage is tested before asking because the kCreditAssets answer writes straight to m_wcdbbl.
    if (!trade || !state || !creditLogin() || m_bsdmmgnflag || !onPage(m_wcdbbl)) return;
    trade->sendTradeWTData(kCreditAssets, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID, "", "", 0,
                           0);
}

// Rebuilds the list in the order of gddmDBPHZ, which chooseOrdinaryAccount relies on to find a
// record by row. With fewer than two accounts there is nothing to choose, so the list stays empty
// and the title blank.
void ETradeWTView::getDBPHZGDDMData() {
    DBPHZGDDMArray.clear();
    HubState* state = hubState();
    if (!state) return;
    const auto& accounts = state->gddmDBPHZ;
    const auto value = [](const std::map<std::string, std::string>& entry, const char* key) {
        const auto it = entry.find(key);
        return it == entry.end() ? std::string() : it->second;
    };
    if (accounts.size() >= 2) {
        for (const auto& entry : accounts)
            DBPHZGDDMArray.push_back(WtOrderKinds::GetGDTypeStr(WtNumbers::intValue(value(entry, "zhlb"))) + " " +
                                     value(entry, "gddm"));
    }
    // The first account is preselected, and the same three fields are stored as if the trader had
    // picked row 0.
    if (DBPHZGDDMArray.size() >= 2) {
        state->saveDate.DBPHZ_ptgddm = value(accounts.front(), "gddm");
        state->saveDate.DBPHZ_xw = value(accounts.front(), "xw");
        state->saveDate.DBPHZ_zhlb = value(accounts.front(), "zhlb");
        setComboTitle(panels.PTgddmCombobox, DBPHZGDDMArray.front());
    } else {
        setComboTitle(panels.PTgddmCombobox, "");
    }
}

}  // namespace etrade
