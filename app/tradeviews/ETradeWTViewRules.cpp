/*
 * Applies the trading rules of the code typed into the order form, then fills in account, funds,
 * price and order book from the trade answers. OnUpdateSetCode takes the market found by the
 * quote, shows the rules held since login and asks for the security's own. From there each answer,
 * entering through OnReceiveData, sends the next lookup: security information, then funds, then a
 * trade quote if there is still no price. Answers arrive later than the typing, so the handlers
 * check m_strzqdm before touching the form. m_bOnlyRunOne carries the one pending request for the
 * maximum quantity along this chain.
 */
#include "tradeviews/ETradeWTView.h"

#include "tradeviews/TradeReceivers.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtNumbers.h"

#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "records/ParseRecv.h"
#include "uikit/CustonTextField.h"
#include "uikit/NSLabel.h"

#include <QComboBox>
#include <QLabel>
#include <sstream>
#include <utility>

namespace etrade {
namespace {

// These are request numbers, matched against reqIndex when the answer returns. The 133 passed to
// getFieldData in dealSecurityInfo is a field number and has nothing to do with kSecurityInfo.
constexpr std::int16_t kSecurityInfo = 133, kFunds = 51, kTradeQuote = 4;

// Empty parts in the middle are kept, so positions still line up with a parallel list: "1,,10"
// gives three parts. An empty text gives no parts, and a trailing comma adds none.
std::vector<std::string> splitAtComma(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) out.push_back(part);
    return out;
}

// The first `n` characters of a UTF-8 text, counted as characters.
std::string firstChars(const std::string& text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < n; ++count) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte tells the length of the character. For "沪A1" the steps are 3, 1 and 1, so
        // three characters take five bytes. A character cut off at the end can carry the position
        // past the text, which is why the result is clamped below.
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return text.substr(0, std::min(at, text.size()));
}

}  // namespace

// True means only that the request was handed over; the answer comes later through OnReceiveData
// under the same reqIndex. On false nothing was sent, so no answer may be waited for.
bool ETradeWTView::sendCodeLookup(std::int16_t reqIndex, const std::string& code, std::int32_t flag) {
    TradeRequests* trade = tradeRequests();
    const HubState* state = hubState();
    if (!state || !tradeTakesRequests(trade)) return false;
    trade->sendTradeWTData(reqIndex, static_cast<std::int16_t>(tradeindex), state->inputSave.sessionID, code, "", 0,
                           flag);
    return true;
}

// Reads the rule received at login for the current code and market. On false only *unitFlag has
// changed, to 0, and the caller's other fields stand. On true m_setcode may have moved to the
// rule's own market, so callers must read it afresh afterwards.
bool ETradeWTView::rulesFromLogin(std::int32_t* unitFlag) {
    *unitFlag = 0;
    HubState* state = hubState();
    if (!state || !state->clientinfos) return false;
    const auto rule = state->clientinfos->GetScStructInfo(m_strzqdm, m_setcode);
    if (!rule) return false;
    m_xsflag = rule->nxsflag;
    m_setcode = rule->setcode;
    m_bolzq = rule->ngzbz >= 0;
    m_bolhg = rule->ngzbz == 3;
    const Tradeccf& ccf = *state->clientinfos->tradeccf;
    *unitFlag = m_setcode == 0 ? ccf.nszgzdw : m_setcode == 1 ? ccf.nshgzdw : 0;
    return true;
}

// Needs m_setcode, m_bolzq and m_bolhg settled first. It can turn m_bolhg on for a pledge code but
// never turns it off, so callers reset that flag beforehand. m_ngzdw ends as 0 when no special
// unit applies, 1 for a non-zero unitFlag and 2 for zero: a market 1 code with m_bolzq set and
// unitFlag 0 gets 2.
void ETradeWTView::applyPledgeAndUnit(std::int32_t unitFlag) {
    const HubState* state = hubState();
    const bool pledge =
        m_setcode == 1 && state && state->clientinfos && state->clientinfos->tradeccf->IsZyckgpdm(m_strzqdm);
    m_bzyck = pledge && IsBuyGn();
    m_bzyrk = pledge && !IsBuyGn();
    if (m_bzyck || m_bzyrk) m_bolhg = true;
    m_ngzdw = 0;
    if ((m_bolzq || m_bzyck || m_bzyrk) && (m_setcode == 0 || m_setcode == 1)) m_ngzdw = unitFlag != 0 ? 1 : 2;
}

// Called once the market of the typed code is known, from a quote or from a login rule. What it
// sets from the login rules is provisional, until dealSecurityInfo handles the answer to the
// lookup sent at the end.
void ETradeWTView::OnUpdateSetCode(std::int32_t market) {
    // Despite its name this keeps the code, not a market number.
    marketOfCode_ = m_strzqdm;
    // The old market must be saved before it is overwritten: dealSecurityInfo compares the two to
    // decide whether the chosen order method has to be reset.
    m_nlastsetcode = m_setcode;
    m_setcode = market;
    if (m_nsjwtfsdm != WtOrderKinds::kLimitOrder && m_nsjwtfsdm != WtOrderKinds::kAfterHoursFixed) clearPrice();
    // Arms one request for the maximum quantity. For a sell dealCombinedQuote may use it up at
    // once; for a buy it stays set until dealFunds or dealTradeQuote has a price.
    m_bOnlyRunOne = true;
    HubState* state = hubState();
    if (state && state->clientinfos) {
        // Points into m_gdmx itself, so it is good only for the call below; the assignment then
        // replaces what it points at.
        const GdmxInfo* current = m_gdmx ? &*m_gdmx : nullptr;
        m_gdmx = state->clientinfos->AutoChangeGddm(current, m_strzqdm, false, m_setcode);
        const std::string describe = m_gdmx ? m_gdmx->GetGdDescribe() : std::string();
        // Without a holder of the code's market the box shows none rather than the last
        // code's: the order is then refused for want of one.
        if (!describe.empty() || !m_gdmx) setComboTitle(gddmCombobox, describe);
        if (state->tradeType == WtOrderKinds::kCollateral && DBPHZGDDMArray.size() > 1) {
            // Entries are matched on their first three characters, not bytes, because the text may
            // hold Chinese characters. The first match wins.
            const std::string prefix = firstChars(describe, 3);
            for (const std::string& entry : DBPHZGDDMArray) {
                if (firstChars(entry, 3) == prefix) {
                    setComboTitle(panels.PTgddmCombobox, entry);
                    break;
                }
            }
        }
        // With no holder these become 0 and empty, so the previous code's account does not stay in
        // the shared input.
        state->inputSave.accoutType = static_cast<std::int16_t>(m_gdmx ? m_gdmx->wttype : 0);
        state->inputSave.gddm = m_gdmx ? m_gdmx->gddm : std::string();
    }
    // Cleared here because rulesFromLogin may find no rule and leave it alone, and the last code's
    // value would then carry over.
    m_bolhg = false;
    std::int32_t unitFlag = 0;
    if (rulesFromLogin(&unitFlag)) {
        applyPledgeAndUnit(unitFlag);
        m_blastkcbflag = bkcbflag;
        bkcbflag = QuoteRequests::GetBreedTypeStr2(static_cast<std::int16_t>(m_setcode), m_strzqdm) == "KCB";
        if (!WtOrderKinds::isAfterHours(ntag())) ReinitSjwtfs();
        if (bkcbflag != m_blastkcbflag) model_->reload();
    }
    // A timeout noted for the previous code must not make lookupAgain repeat the lookup for this
    // one.
    lookupUnanswered_ = false;
    if (m_strzqdm.size() == 6) sendCodeLookup(kSecurityInfo, m_strzqdm, ntag());
}

// Handles answers from the trade connection. The session number is taken from an answer even when
// baddflag is off, but not from a timeout. A timed-out lookup is only noted in lookupUnanswered_,
// for lookupAgain to pick up.
bool ETradeWTView::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    TradeRequests* trade = tradeRequests();
    if (trade && !parser->IsTimeOut()) trade->SetSessionID(parser->sessionID);
    const bool usable = baddflag && !parser->IsTimeOut();
    switch (reqIndex) {
    case kSecurityInfo:
        if (usable) dealSecurityInfo(*parser);
        if (baddflag && parser->IsTimeOut()) lookupUnanswered_ = true;
        break;
    case kFunds:
        // The flag is cleared by whichever funds answer comes first, timeout included, so it
        // cannot divert a later code's answer away from dealFunds.
        if (std::exchange(fundsAgain_, false))
            fundsReadAgain(*parser, usable);
        else if (usable)
            dealFunds(*parser);
        else if (baddflag && parser->IsTimeOut())
            lookupUnanswered_ = true;
        break;
    case kTradeQuote:
        // This goes by success and row count rather than by `usable`, so a refused or empty quote
        // leaves the form as it is.
        if (baddflag && parser->bsucflag && parser->nrownum > 0) dealTradeQuote(*parser);
        break;
    default:
        if (!dealOrderAnswer(reqIndex, *parser)) dealMaxQtyAnswer(reqIndex, parser);
        break;
    }
    return true;
}

// An answer that names no code is accepted, and so is any code while subscribing. Otherwise the
// first row must name the code in the form.
bool ETradeWTView::ofCodeShown(const ParseRecv& p) const {
    if (m_strzqdm.size() != 6) return false;
    const std::string code = p.getFieldData(0, 140);
    return ntag() == WtOrderKinds::kSubscribe || code.empty() || code == m_strzqdm;
}

// Replaces the provisional login rules with those of the row for the current market, or falls back
// on the login rules if the request failed or came back empty. Both ways end by asking for the
// funds, so the chain goes on without this answer's details.
void ETradeWTView::dealSecurityInfo(const ParseRecv& p) {
    // A code typed over since: its rules would go to the code being typed.
    if (m_strzqdm.size() != 6) return;
    const std::int32_t J = m_setcode;
    m_blastkcbflag = bkcbflag;
    std::int32_t unitFlag = 0;
    if (p.bsucflag && p.nrownum > 0) {
        const std::string code = p.getFieldData(0, 140);
        if (ntag() != WtOrderKinds::kSubscribe && !code.empty() && code != m_strzqdm) return;
        std::int32_t row = -1;
        for (std::int32_t r = 0; r < p.nrownum; ++r) {
            // The answer may hold rows for several markets; only the one for the market already
            // settled on counts.
            if (WtNumbers::intValue(p.getFieldData(r, 100)) == J) {
                row = r;
                break;
            }
        }
        if (row >= 0) {
            // A broker that leaves the decimals out does not make the code trade in whole yuan.
            const std::string decimals = p.getFieldData(row, 1228);
            if (!decimals.empty())
                m_xsflag = WtNumbers::intValue(decimals);
            else if (const HubState* state = hubState(); state && state->clientinfos)
                m_xsflag = state->clientinfos->GetPriceDecimals(m_strzqdm, m_setcode);
            const std::string kind = p.getFieldData(row, 958);
            const std::int32_t k = WtNumbers::intValue(kind);
            // The emptiness test keeps a missing field from setting m_bolzq, whatever number an
            // empty text converts to.
            m_bolzq = k >= 0 && !kind.empty();
            m_bolhg = k == 3;
            m_fzdsl = WtNumbers::intValue(p.getFieldData(row, 962));
            m_fzgsl = WtNumbers::intValue(p.getFieldData(row, 961));
            iVolSpinBuy = WtNumbers::intValue(p.getFieldData(row, 963));
            iVolSpinSell = WtNumbers::intValue(p.getFieldData(row, 964));
            m_dPriceSpinSell = static_cast<float>(WtNumbers::doubleValue(p.getFieldData(row, 227)));
            m_dPriceSpinBuy = static_cast<float>(WtNumbers::doubleValue(p.getFieldData(row, 226)));
            const std::string breed = QuoteRequests::GetBreedTypeStr2(static_cast<std::int16_t>(m_setcode), m_strzqdm);
            bkcbflag = breed == "KCB";
            bcybflag = breed == "CYB";
            unitFlag = WtNumbers::intValue(p.getFieldData(row, 133));
            if ((bkcbflag || bcybflag) && !WtOrderKinds::isAfterHours(ntag())) {
                const std::string codes = p.getFieldData(row, 166);
                const std::string names = p.getFieldData(row, 194);
                // Codes and names are parallel lists: entry i of one belongs to entry i of the
                // other, and the selection further down relies on it.
                if (!codes.empty()) (J == 0 ? m_nszsjwtfsdm : m_nshsjwtfsdm) = splitAtComma(codes);
                if (!names.empty()) {
                    (J == 0 ? m_szsjwtfsmc : m_shsjwtfsmc) = splitAtComma(names);
                    const bool hasAfterHours =
                        std::find(m_nshsjwtfsdm.begin(), m_nshsjwtfsdm.end(), "10") != m_nshsjwtfsdm.end();
                    if (J == 1 && m_bsdmmgnflag && !hasAfterHours) {
                        // Code and name are appended together to keep the two lists in step.
                        m_nshsjwtfsdm.emplace_back("10");
                        m_shsjwtfsmc.emplace_back("盘后定价委托");
                    }
                } else {
                    ReinitSjwtfs();
                }
            } else if (!WtOrderKinds::isAfterHours(ntag())) {
                ReinitSjwtfs();
            }
        }
    } else {
        m_bolhg = false;
        if (rulesFromLogin(&unitFlag)) {
            HubState* state = hubState();
            const auto rule = state->clientinfos->GetScStructInfo(m_strzqdm, m_setcode);
            m_fzdsl = rule ? rule->nsbxx : m_fzdsl;
            m_fzgsl = rule ? rule->nsbsx : m_fzgsl;
            iVolSpinBuy = iVolSpinSell = 100;
            // One price step is one unit of the last decimal: m_xsflag 2 gives 0.01, and 3 gives
            // 0.001.
            m_dPriceSpinBuy = m_dPriceSpinSell = static_cast<float>(std::pow(10.0, -m_xsflag));
        }
        const std::string breed = QuoteRequests::GetBreedTypeStr2(static_cast<std::int16_t>(m_setcode), m_strzqdm);
        bkcbflag = breed == "KCB";
        bcybflag = breed == "CYB";
        if (!WtOrderKinds::isAfterHours(ntag())) ReinitSjwtfs();
    }
    if (bkcbflag != m_blastkcbflag) model_->reload();
    // A method chosen for another market or board may not exist here, so the choice goes back to
    // entry 1, or to entry 0 when the lists are shorter. Going from market 0 to market 1, for
    // example, triggers this.
    if (m_bsjwtflag && (m_nlastsetcode != m_setcode || m_blastkcbflag != bkcbflag) &&
        (m_setcode == 0 || m_setcode == 1)) {
        m_nsjfsindex = 1;
        const auto& names = marketNames();
        const auto& codes = marketCodes();
        if (names.size() > 1 && codes.size() > 1) {
            setComboTitle(bjfsCombobox, names[1]);
            m_nsjwtfsdm = WtNumbers::intValue(codes[1]);
        } else {
            m_bsjwtflag = false;
            m_nsjfsindex = 0;
            setComboTitle(bjfsCombobox, names.empty() ? std::string() : names[0]);
            m_nsjwtfsdm = codes.empty() ? 0 : WtNumbers::intValue(codes[0]);
        }
    }
    // Must follow both branches above, since either may have changed m_setcode, m_bolzq and
    // m_bolhg.
    applyPledgeAndUnit(unitFlag);
    dealTitleS();
    const std::string unit = WtOrderKinds::unitText(m_ngzdw);
    WtControls::setTitle(gpnumdwLabel, unit);
    WtControls::setTitle(gpnumdwLabel2, unit);
    sendCodeLookup(kFunds, codeText(), ntag());
}

// The answer arrives as kFunds, just like the first lookup's. fundsAgain_ sends it to
// fundsReadAgain, which renews funds and maximum but leaves name, price and focus alone.
void ETradeWTView::readFundsAgain() {
    // No code, or no funds shown yet: the code's own lookup is on its way and will show
    // them, or went unanswered and is asked again (lookupAgain looks at the form itself).
    if (m_strzqdm.size() != 6 || moneynumText->text().isEmpty()) {
        lookupAgain(kSecurityInfo);
        return;
    }
    // The maximum is the account's too: asked again even where nothing in the form moved.
    lastmaxzqdm.reset();
    lastprice.reset();
    lastkyzj.reset();
    // Set before the send, as the connection's refusal comes back within it; cleared when the
    // lookup does not go out, as no answer comes then and the flag would take the next code's
    // own funds for the re-read.
    fundsAgain_ = true;
    if (!sendCodeLookup(kFunds, codeText(), ntag())) fundsAgain_ = false;
}

// True means the request is one of this chain's, even if nothing was sent. The chain restarts at
// the security information even when the funds timed out, as that answer leads on to the funds.
// lookupUnanswered_ is tested last, so it is used up only when the form qualifies.
bool ETradeWTView::lookupAgain(std::int32_t reqIndex) {
    if (reqIndex != kSecurityInfo && reqIndex != kFunds) return false;
    // Only the form's own code, still without its funds: what the trader did since stands.
    if (m_strzqdm.size() == 6 && moneynumText->text().isEmpty() && std::exchange(lookupUnanswered_, false))
        sendCodeLookup(kSecurityInfo, m_strzqdm, ntag());
    return true;
}

void ETradeWTView::fundsReadAgain(const ParseRecv& p, bool usable) {
    // The form was emptied meanwhile: nothing is shown for it.
    if (m_strzqdm.size() != 6) return;
    if (usable && p.bsucflag && p.nrownum > 0) {
        const std::string funds = p.getFieldData(0, 301);
        WtControls::setTitle(moneynumText, funds.empty() ? "0.00" : funds);
    }
    // Runs after a failed or timed-out read too; the funds shown before then stay in place.
    OnGpMaxBuySell();
}

// Even an unsuccessful answer for the code goes on to the price steps below; only the name, funds
// and tips need a row.
void ETradeWTView::dealFunds(const ParseRecv& p) {
    // An answer for a code typed over since would put its name back beside the code typed.
    if (!ofCodeShown(p)) return;
    if (p.bsucflag && p.nrownum > 0) {
        if (hubTradeType() != WtOrderKinds::kSubscribe && gpnameLabel->text().isEmpty())
            gpnameLabel->setText(QString::fromStdString(p.getFieldData(0, 141)));
        const std::string funds = p.getFieldData(0, 301);
        WtControls::setTitle(moneynumText, funds.empty() ? "0.00" : funds);
        m_strtip_jglz_buy = WtNumbers::withoutCrlf(p.getFieldData(0, 250));
        m_strtip_jglz_sell = WtNumbers::withoutCrlf(p.getFieldData(0, 251));
    }
    if (m_bzyck || m_bzyrk) {
        offerPrice("1.000");
        // Arms the maximum again, as an earlier step may have used up the flag before this price
        // was offered.
        m_bOnlyRunOne = true;
    }
    if (gppriceText->isVisibleTo(this)) gppriceText->setFocus();
    const std::string days = p.getFieldData(0, 1092);
    if (isGZNHG && !days.empty()) {
        WtControls::setTitle(gztsLabel, "实际占款天数：" + days);
        gztsLabel->show();
        m_bOnlyRunOne = true;
    } else {
        gztsLabel->hide();
    }
    // With a price in the form the maximum can be asked for now. Without one, the trade quote is
    // requested and dealTradeQuote does both.
    if (WtNumbers::doubleValue(priceText()) > 0.00001) {
        if (m_bOnlyRunOne) {
            OnGpMaxBuySell();
            m_bOnlyRunOne = false;
        }
    } else {
        sendCodeLookup(kTradeQuote, codeText(), 0);
    }
}

void ETradeWTView::dealTradeQuote(const ParseRecv& p) {
    if (!ofCodeShown(p)) return;
    // A price field the trader has touched is the trader's, emptied or not.
    if (gppriceText->text().isEmpty() && !priceTyped_) {
        // Field 930 is the best ask and 910 the best bid, as dealPKArray lays them out. A buyer is
        // offered the ask and a seller the bid; the credit order kinds are sorted out below.
        std::int32_t first = ntag() == WtOrderKinds::kBuy ? 930 : 910;
        if (creditLogin()) {
            const std::int32_t t = ntag();
            if (t == WtOrderKinds::kMarginBuy || t == WtOrderKinds::kBuyToReturn) first = 930;
            if (t == WtOrderKinds::kShortSell || t == WtOrderKinds::kSellToRepay) first = 910;
        }
        // Then the other side of the book, whichever side came first.
        const std::int32_t other = first == 930 ? 910 : 930;
        // Stops at the first field that yields a price of at least 0.01. For a buy with 930 at
        // "0.00" and 910 at "10.02", the first try leaves no usable price and the second gives
        // 10.02. The previous close, 946, comes last.
        for (const std::int32_t field : {first, other, 949, 946}) {
            if (WtNumbers::doubleValue(priceText()) >= 0.01) break;
            offerPrice(p.getFieldData(0, field));
        }
    }
    if (showType > 0) {
        // Set before the table reloads, because cellColour compares each price with it.
        currClose = static_cast<float>(WtNumbers::doubleValue(p.getFieldData(0, 946)));
        dealPKArray(p);
        update();
        model_->reload();
    }
    const float close = static_cast<float>(WtNumbers::doubleValue(p.getFieldData(0, 946)));
    const std::string name = gpnameLabel->text().toStdString();
    // Both limits are worked out from the previous close, the flag choosing the upper or the lower
    // one.
    fztjg = QuoteRequests::GetTPPrice(name, codeText(), static_cast<std::int16_t>(m_setcode), close, true, m_xsflag);
    fdtjg = QuoteRequests::GetTPPrice(name, codeText(), static_cast<std::int16_t>(m_setcode), close, false, m_xsflag);
    if (m_bOnlyRunOne) {
        OnGpMaxBuySell();
        m_bOnlyRunOne = false;
    } else if (!m_brefreshflag && hubTradeType() != WtOrderKinds::kCollateral) {
        if (gppriceText->isVisibleTo(this)) gppriceText->setFocus();
        OnGpMaxBuySell();
    }
}

// Rows run from the fifth ask down to the first, then from the first bid to the fifth, the same
// order as dealPKArray1. Row 0 takes price 934 and volume 924, row 4 takes 930 and 920, and row 5
// takes 910 and 900. cellColour relies on the asks being rows 0 to 4.
void ETradeWTView::dealPKArray(const ParseRecv& p) {
    pkShowArray.clear();
    static constexpr std::int32_t kAskPrice[5] = {934, 933, 932, 931, 930};
    static constexpr std::int32_t kAskVol[5] = {924, 923, 922, 921, 920};
    for (std::size_t i = 0; i < 5; ++i)
        pkShowArray.push_back({pkTitleArray[i], p.getFieldData(0, kAskPrice[i]), p.getFieldData(0, kAskVol[i])});
    for (std::int32_t i = 0; i < 5; ++i)
        pkShowArray.push_back(
            {pkTitleArray[5 + static_cast<std::size_t>(i)], p.getFieldData(0, 910 + i), p.getFieldData(0, 900 + i)});
}

}  // namespace etrade
