/*
 * Sets the order page up when it appears and empties it between orders. On appearing, the page
 * registers for trade answers, loads the order ways of both markets, picks the account and then
 * lays itself out, in that order, because later steps read what earlier ones set. Two clearing
 * routines share the same members: the full one also drops the code and the order way, the lighter
 * one keeps them. Both forget the last values asked about and reload the price table.
 */
#include "tradeviews/ETradeWTView.h"

#include "tradeviews/TradeReceivers.h"
#include "tradeviews/WtControls.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/ClientInfo.h"
#include "uikit/CustonTextField.h"
#include "uikit/NSLabel.h"

#include <QComboBox>
#include <QLabel>

namespace etrade {

// Both markets' lists are replaced together, so names and codes keep matching by index. A negative
// forcedSetcode leaves the current market alone.
void ETradeWTView::ReinitSjwtfs() {
    const QuotationWayLists lists = WtOrderKinds::quotationWays(ntag(), bkcbflag, bcybflag);
    m_szsjwtfsmc = lists.shenzhen.names;
    m_nszsjwtfsdm = lists.shenzhen.codes;
    m_shsjwtfsmc = lists.shanghai.names;
    m_nshsjwtfsdm = lists.shanghai.codes;
    if (lists.forcedSetcode >= 0) m_setcode = lists.forcedSetcode;
}

// Market 0 takes the Shenzhen lists and any other value the Shanghai ones. The references are to
// the members themselves, so a caller's change stays.
std::vector<std::string>& ETradeWTView::marketNames() { return m_setcode == 0 ? m_szsjwtfsmc : m_shsjwtfsmc; }
std::vector<std::string>& ETradeWTView::marketCodes() { return m_setcode == 0 ? m_nszsjwtfsdm : m_nshsjwtfsdm; }

void ETradeWTView::onviewWillAppear() {
    HubState* state = hubState();
    baddflag = true;
    if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) {
        // A page shown again without being detached first gives its old index back rather
        // than collecting indexes.
        RemoveObjs();
        tradeindex = receivers->SetWinobjs(this);
    }
    lastmaxzqdm.reset();
    lastprice.reset();
    lastkyzj.reset();
    ReinitSjwtfs();
    m_bsjwtflag = false;
    m_nsjfsindex = 0;
    if (WtOrderKinds::isAfterHours(ntag())) {
        bkcbflag = true;
        setComboTitle(bjfsCombobox, "盘后定价委托");
        m_nsjwtfsdm = WtOrderKinds::kAfterHoursFixed;
    } else {
        setComboTitle(bjfsCombobox, "限价委托");
        m_nsjwtfsdm = WtOrderKinds::kLimitOrder;
    }
    dealBorS();
    if (state && state->clientinfos && state->clientinfos->gdinfos && state->clientinfos->gdinfos->m_gdcount > 0) {
        const GdInfo& gd = *state->clientinfos->gdinfos;
        const auto count = static_cast<std::int32_t>(gd.gddms.size());
        // An index kept from a longer account list falls back to the first: 3 with two accounts
        // becomes 0. With an empty list the next test fails and m_gdmx stays as it was.
        if (ngdIndex < 0 || ngdIndex >= count) ngdIndex = 0;
        if (ngdIndex < count) {
            m_gdmx = gd.gddms[static_cast<std::size_t>(ngdIndex)];
            if (const std::string d = m_gdmx->GetGdDescribe(); !d.empty()) setComboTitle(gddmCombobox, d);
        }
    }
    ProcessQueryInfo();
    // Written once the account is settled, since orderForm later reads the session's gddm beside
    // m_gdmx and the two should agree.
    if (state && m_gdmx) {
        state->inputSave.gddm = m_gdmx->gddm;
        state->inputSave.accoutType = static_cast<std::int16_t>(m_gdmx->wttype);
    }
    m_nsjfsindex = 0;
    m_bsjwtflag = false;
    restorePriceRow();
    // A fixed code takes no keys: the price comes first then.
    QWidget* first = gpcodeText->isReadOnly() ? static_cast<QWidget*>(gppriceText) : gpcodeText;
    if (first->parentWidget() && first->isVisibleTo(this)) first->setFocus();
    // Six characters make a whole code, so one still in the field is looked up again.
    if (gpcodeText->text().size() == 6) QueryGpInfo();
    OnGetWcdbbl();
}

void ETradeWTView::cleanscreen() {
    // An order waiting for its maximum goes with the form it was typed in.
    if (confirmAfterMaximum_) {
        confirmAfterMaximum_ = false;
        stopanimate();
    }
    m_nsjfsindex = 0;
    // Must come before the flag is cleared, as the flag tells whether the market way had hidden
    // the price row.
    if (m_bsjwtflag) restorePriceRow();
    m_bsjwtflag = false;
    setComboTitle(bjfsCombobox, WtOrderKinds::isAfterHours(ntag()) ? "盘后定价委托" : "限价委托");
    m_nsjwtfsdm = WtOrderKinds::kLimitOrder;
    // The flag is up just while the page itself empties the field, which marks the change as not
    // typed.
    settingCode_ = true;
    gpcodeText->clear();
    settingCode_ = false;
    handedMarket_ = -1;
    gpnameLabel->setText({});
    clearPrice();
    gpnumText->clear();
    moneynumText->clear();
    maxbuysellLabel->clear();
    panels.xjhkpriceText->clear();
    m_strzqdm.clear();
    lastmaxzqdm.reset();
    lastprice.reset();
    lastkyzj.reset();
    m_strtip_jglz_buy.clear();
    m_strtip_jglz_sell.clear();
    m_bolzq = false;
    fztjg = fdtjg = fnow = fkcbxj = 0;
    pkShowArray.clear();
    model_->reload();
}

void ETradeWTView::cleanscreen2() {
    gpnameLabel->setText({});
    // A price set beforehand is spared once: the flag is used up here, and the next call clears
    // the price.
    if (m_bprePriceflag)
        m_bprePriceflag = false;
    else
        clearPrice();
    gpnumText->clear();
    moneynumText->clear();
    // The subscription page keeps its maximum unless it is the fast order window.
    if (!(hubTradeType() == WtOrderKinds::kSubscribe && !m_bsdmmgnflag)) maxbuysellLabel->clear();
    panels.xjhkpriceText->clear();
    m_strzqdm.clear();
    lastmaxzqdm.reset();
    lastprice.reset();
    lastkyzj.reset();
    m_bolzq = false;
    fztjg = fdtjg = fkcbxj = 0;
    pkShowArray.clear();
    model_->reload();
}

void ETradeWTView::HZFXChange() {
    if (OperProcessDelegate* opener = operProcessDelegate())
        opener->getTradeProcess(std::string(), -1, 6101, WtOrderKinds::kCollateral, 1, std::string());
}

}  // namespace etrade
