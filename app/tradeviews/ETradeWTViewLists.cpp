// The page as data source and delegate of its five combo boxes: what each list offers and
// what choosing an entry changes.

#include "tradeviews/ETradeWTView.h"
#include "tradeviews/WtComboBox.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtNumbers.h"
#include "tradeviews/WtStepper.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"
#include "uikit/CustonTextField.h"

#include "foundation/MainLoop.h"

#include <QComboBox>
#include <QPointer>
#include <QLabel>

#include <algorithm>

namespace etrade {

namespace {

constexpr std::int32_t kOrdinaryAccountTag = 7;
constexpr std::int32_t kAfterHoursFixedWay = 10;
constexpr auto kWayQuoteDelay = std::chrono::milliseconds(21);

// A missing key reads as an empty string, so a record lacking a field stores a blank instead of
// throwing.
std::string entryValue(const std::map<std::string, std::string>& entry, const char* key) {
    const auto it = entry.find(key);
    return it == entry.end() ? std::string() : it->second;
}

}  // namespace

// A WtComboBox is given a callback that builds its rows from the page's current state whenever it
// is called, so no copied list has to be kept in step. Qt emits activated for a user's choice and
// not for an index set by code.
void ETradeWTView::connectLists() {
    for (QComboBox* box : {gddmCombobox, bjfsCombobox, panels.PTgddmCombobox, panels.HZFXCombobox, panels.BZCombobox}) {
        if (auto* listed = qobject_cast<WtComboBox*>(box)) {
            listed->setItemSource([this, box] {
                std::vector<std::string> items;
                const int count = numberOfItemsInComboBox(box);
                items.reserve(static_cast<std::size_t>(std::max(count, 0)));
                for (int i = 0; i < count; ++i) items.push_back(objectValueForItemAtIndex(box, i).value_or(""));
                return items;
            });
        }
        connect(box, &QComboBox::activated, this, [this, box](int index) { comboBoxSelectionDidChange(box, index); });
    }
}

// The result points into the page's own lists and is null for a market other than 0 or 1, unless
// bkcbflag or an after-hours tag has already picked the first list. Callers treat null as no rows.
const std::vector<std::string>* ETradeWTView::shownWays() const {
    if (bkcbflag || WtOrderKinds::isAfterHours(ntag()) || m_setcode == 1) return &m_shsjwtfsmc;
    if (m_setcode == 0) return &m_szsjwtfsmc;
    return nullptr;
}

// Null when any link of the chain from the hub to the holders is missing. The pointer is borrowed
// from the hub, which keeps ownership.
const GdInfo* ETradeWTView::accounts() const {
    const HubState* state = hubState();
    return state && state->clientinfos && state->clientinfos->gdinfos ? state->clientinfos->gdinfos.get() : nullptr;
}

// Returns positions in gddms, not rows of the box. With holder types 0, 1, 0 and a code of type 0
// the result is {0, 2}, so row 1 of the box stands for gddms[2]. Whoever starts from a row has to
// go through this mapping.
std::vector<std::size_t> ETradeWTView::offeredHolders() const {
    std::vector<std::size_t> offered;
    const GdInfo* gd = accounts();
    if (!gd) return offered;
    // Once the code's market is settled only its holders are offered: an order under a holder
    // of the other market is one the broker refuses.
    std::int32_t type = -1;
    const HubState* state = hubState();
    // marketOfCode_ must equal the code, or m_setcode may still belong to the code entered before.
    // Until then type stays -1 and every holder is offered.
    if (m_strzqdm.size() == 6 && marketOfCode_ == m_strzqdm && state && state->clientinfos)
        type = state->clientinfos->GetScNoZS_FromCode(m_strzqdm, m_setcode);
    // Types 4 and 5 trade under the Shenzhen and Shanghai A holders, as the automatic choice has it.
    if (type == 4) type = 0;
    if (type == 5) type = 1;
    // A settled type that no holder has gives an empty list; it does not fall back to offering all
    // of them.
    for (std::size_t i = 0; i < gd->gddms.size(); ++i)
        if (type < 0 || gd->gddms[i].wttype == type) offered.push_back(i);
    return offered;
}

int ETradeWTView::numberOfItemsInComboBox(const QComboBox* box) const {
    // Null is turned away first, because it would compare equal to a box member that is itself
    // null.
    if (box == nullptr) return 0;
    if (box == gddmCombobox) return static_cast<int>(offeredHolders().size());
    if (box == bjfsCombobox) {
        const auto* ways = shownWays();
        return ways ? static_cast<int>(ways->size()) : 0;
    }
    if (box == panels.PTgddmCombobox) return static_cast<int>(DBPHZGDDMArray.size());
    if (box == panels.HZFXCombobox) return static_cast<int>(HZFXArray.size());
    if (box == panels.BZCombobox) return static_cast<int>(BZArray.size());
    return 0;
}

std::optional<std::string> ETradeWTView::objectValueForItemAtIndex(const QComboBox* box, int index) const {
    // The range check also carries the dereferences below: null accounts or null ways count as
    // zero rows, so no index gets past it. An unknown box counts zero as well, which is why the
    // last return can take BZArray without a test.
    if (index < 0 || index >= numberOfItemsInComboBox(box)) return std::nullopt;
    const auto at = static_cast<std::size_t>(index);
    if (box == gddmCombobox) return accounts()->gddms[offeredHolders()[at]].GetGdDescribe();
    if (box == bjfsCombobox) return (*shownWays())[at];
    if (box == panels.PTgddmCombobox) return DBPHZGDDMArray[at];
    if (box == panels.HZFXCombobox) return HZFXArray[at];
    return BZArray[at];
}

// The index is a row of the box as shown. A choice in panels.BZCombobox matches no branch and
// changes nothing here.
void ETradeWTView::comboBoxSelectionDidChange(QComboBox* box, int index) {
    if (box == gddmCombobox)
        chooseAccount(index);
    else if (box == bjfsCombobox)
        chooseQuotationWay(index);
    else if (box == panels.PTgddmCombobox)
        chooseOrdinaryAccount(index);
    else if (box == panels.HZFXCombobox)
        chooseDirection(index);
}

void ETradeWTView::chooseAccount(int index) {
    const GdInfo* gd = accounts();
    const std::vector<std::size_t> offered = offeredHolders();
    const int count = gd ? std::min<int>(gd->m_gdcount, static_cast<int>(gd->gddms.size())) : 0;
    // The holder's position must also lie below the smaller of m_gdcount and the array's size.
    // With m_gdcount 2 and offered {0, 2}, row 1 means position 2 and is turned away: the title is
    // blanked while ngdIndex and m_gdmx keep the former holder.
    if (count <= 0 || index < 0 || static_cast<std::size_t>(index) >= offered.size() ||
        offered[static_cast<std::size_t>(index)] >= static_cast<std::size_t>(count)) {
        setComboTitle(gddmCombobox, "");
        return;
    }
    // Stores the position in the full holder array, so it stays meaningful when the offered list
    // is filtered differently for another code.
    ngdIndex = static_cast<std::int32_t>(offered[static_cast<std::size_t>(index)]);
    m_gdmx = gd->gddms[offered[static_cast<std::size_t>(index)]];
    setComboTitle(gddmCombobox, m_gdmx->GetGdDescribe());
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    state->inputSave.gddm = m_gdmx->gddm;
    state->inputSave.accoutType = static_cast<std::int16_t>(m_gdmx->wttype);
    if (m_pGFCXParsers) {
        // The holdings answer already covers every account: no new request is needed.
        WtControls::setTitle(
            maxbuysellLabel,
            trade->GetKmsl(m_pGFCXParsers.get(), codeText(), m_gdmx->gddm, m_gdmx->xwdm, m_gdmx->zjzh));
    }
}

// Names and codes are read as parallel lists, so an index is accepted when both have it.
void ETradeWTView::chooseQuotationWay(int index) {
    const auto& names = marketNames();
    const auto& codes = marketCodes();
    // The shown list can be longer than the market's own; such an entry keeps the current way.
    if ((m_setcode != 0 && m_setcode != 1) || index < 0 || static_cast<std::size_t>(index) >= names.size() ||
        static_cast<std::size_t>(index) >= codes.size()) {
        const auto current = static_cast<std::size_t>(m_nsjfsindex);
        setComboTitle(bjfsCombobox, current < names.size() ? names[current] : std::string());
        return;
    }
    m_nsjfsindex = index;
    const auto at = static_cast<std::size_t>(index);
    setComboTitle(bjfsCombobox, names[at]);
    m_nsjwtfsdm = WtNumbers::intValue(codes[at]);

    // A positive code means a market order, except code 10 on a bkcbflag page, which keeps its
    // price. Code 0 is a priced way in either case.
    const bool market = m_nsjwtfsdm > 0 && !(bkcbflag && m_nsjwtfsdm == kAfterHoursFixedWay);
    // The price goes when a market way is chosen or when a market way is left; moving between two
    // priced ways keeps it. The test needs the old m_bsjwtflag, so it must come before the
    // assignment below.
    if (market || market != m_bsjwtflag) clearPrice();
    WtControls::setTitle(maxbuysellLabel, "");
    m_bsjwtflag = market;
    layoutPriceRowForWay();

    // Set to the opposite of m_bsjwtflag on purpose: sameAsLastQuery compares the two, so the next
    // maximum query counts as new even if code, price and funds are unchanged.
    nlastsjwtflag = market ? 0 : 1;
    if (market) {
        OnGpMaxBuySell();
        return;
    }
    m_bOnlyRunOne = true;
    if (!tradeRequests()) return;
    // Cancelling the pending timer lets several quick choices end in one quote query. The QPointer
    // covers a page destroyed before the delay runs out.
    refreshTimer_.cancel();
    refreshTimer_ = tradeRequests()->mainLoop().postDelayed(kWayQuoteDelay, [page = QPointer<ETradeWTView>(this)] {
        if (page) page->OnQueryHq();
    });
}

void ETradeWTView::layoutPriceRowForWay() {
    const double H = height();
    // The price row gives way to the label only for a market order without bkcbflag. With bkcbflag
    // a market order still carries a price, so the row stays and its caption changes instead.
    if (!m_bsjwtflag || bkcbflag) {
        restorePriceRow();
        if (bkcbflag) {
            const bool buyPage = ntag() == WtOrderKinds::kAfterHoursBuy || ntag() == WtOrderKinds::kBuy;
            const char* title = m_bsjwtflag ? "保护限价:" : buyPage ? "买入价格:" : "卖出价格:";
            if (QLabel* priceCaption = caption(kCaptionTag + 3)) WtControls::setTitle(priceCaption, title);
        }
        return;
    }
    // The field and stepper are shrunk to nothing, so restorePriceRow has to run to bring them
    // back.
    WtControls::place(gppriceText, 0, 0, 0, 0);
    WtControls::place(priceStepper, 0, 0, 0, 0);
    if (QLabel* unit = caption(kUnitTag)) WtControls::setTitle(unit, "");
    WtControls::place(xjwtLabel, 70, H - 107, 140, 22);
}

// Fewer than two records are ignored, in line with getDBPHZGDDMData, which fills the box from two
// upwards. It fills it in the order of gddmDBPHZ, so the row is also the record's index.
void ETradeWTView::chooseOrdinaryAccount(int index) {
    HubState* state = hubState();
    if (!state || state->gddmDBPHZ.size() < 2 || index < 0 ||
        static_cast<std::size_t>(index) >= state->gddmDBPHZ.size())
        return;
    const auto& entry = state->gddmDBPHZ[static_cast<std::size_t>(index)];
    state->saveDate.DBPHZ_ptgddm = entryValue(entry, "gddm");
    state->saveDate.DBPHZ_xw = entryValue(entry, "xw");
    state->saveDate.DBPHZ_zhlb = entryValue(entry, "zhlb");
}

// The row number itself is the direction stored in the hub. Picking the direction already shown
// runs the same path and clears the page again.
void ETradeWTView::chooseDirection(int index) {
    HubState* state = hubState();
    if (!state || index < 0 || static_cast<std::size_t>(index) >= HZFXArray.size()) return;
    state->HZFX = index;
    cleanscreen();
    HZFXChange();
}

// Puts the direction back to row 0, for the collateral trade type alone. HZFXArray must hold at
// least one entry by then.
void ETradeWTView::OnDbphzFx() {
    HubState* state = hubState();
    if (!state || state->tradeType != WtOrderKinds::kCollateral) return;
    state->HZFX = 0;
    setComboTitle(panels.HZFXCombobox, HZFXArray.front());
}

}  // namespace etrade
