#pragma once
// An order-entry page on the trading views' harness: a login with a Shenzhen and a
// Shanghai A account and market rules for main-board, STAR, bond and repo codes.

#include "tradeviews/ETradeWTView.h"

#include "TradeViewsHarness.h"

#include "records/ClientInfo.h"
#include "ui/BottomLeftFrame.h"
#include "uikit/CustonTextField.h"
#include "uikit/NSLabel.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tradeviewstest {

inline ScStrucInfo marketRule(std::int32_t setcode, const std::string& prefix, std::int32_t type, std::int32_t decimals,
                              std::int32_t bond = -1) {
    ScStrucInfo rule;
    rule.setcode = setcode;
    rule.zqdm = prefix;
    rule.nzhlb = type;
    rule.nxsflag = decimals;
    rule.ngzbz = bond;
    rule.nsbxx = 100;
    rule.nsbsx = 1000000;
    return rule;
}

class OrderEntryFixture : public ::testing::Test {
protected:
    static constexpr double kHeight = 285;

    OrderEntryFixture() {
        auto& gd = *h.hub->clientinfos->gdinfos;
        gd.gddms.resize(2);
        gd.gddms[0].gddm = "0012345678";
        gd.gddms[0].wttype = 0;
        gd.gddms[0].zjzh = "10000001";
        gd.gddms[1].gddm = "A123456789";
        gd.gddms[1].wttype = 1;
        gd.gddms[1].zjzh = "10000001";
        gd.CalcGdInfo(8, "10000001");
        h.hub->clientinfos->scinfos->m_bHasSCStruc = true;
        auto& rules = h.hub->clientinfos->scinfos->m_scinfos;
        rules = {marketRule(0, "00", 0, 2),  marketRule(0, "30", 0, 2),    marketRule(1, "60", 1, 2),
                 marketRule(1, "688", 1, 2), marketRule(0, "12", 0, 3, 0), marketRule(1, "204", 1, 3, 3),
                 marketRule(1, "51", 1, 3),  marketRule(1, "09", 1, 3, 0)};
    }

    // A page as the switcher makes it, opened for trade type `type`.
    std::unique_ptr<ETradeWTView> makePage(std::int32_t type, bool fast = false) {
        const QRectF frame = fast ? QRectF(0, 0, ETradeWTView::kFastWidth, ETradeWTView::kFastHeight)
                                  : QRectF(0, 0, ETradeWTView::kPaneWidth, kHeight);
        auto page = std::make_unique<ETradeWTView>(frame, h.hub.get(), fast ? 0 : 1, fast);
        page->setOperProcessDelegate(&opener);
        open(*page, type);
        return page;
    }
    void open(ETradeWTView& page, std::int32_t type) {
        h.hub->tradeType = type;
        page.cleanscreen();
        page.setNtag(type);
        page.onviewWillAppear();
    }
    static QRectF frameOf(const QWidget* w) {
        return platform::ui::BottomLeftFrame::frameOf(w).value_or(QRectF(-1, -1, -1, -1));
    }
    static std::string text(const QLabel* label) { return label->text().toStdString(); }
    // The requests of one index sent so far.
    std::vector<SentRequest> sent(std::int16_t reqIndex) const { return h.requests(reqIndex); }
    void answer(const ETradeWTView& page, std::int32_t reqIndex, ParseRecv parser) {
        h.link.answer(page.tradeindex, reqIndex, std::move(parser));
    }
    // The price field left and the maximum it asks for answered: the order button confirms
    // at once then.
    void maximumIn(ETradeWTView& page, const std::string& most = "100000") {
        const std::size_t before = sent(5).size();
        page.controlTextDidEndEditing(page.gppriceText);
        if (sent(5).size() > before) answer(page, 5, answerTable({201}, {{most}}));
    }
    // A new login of the same account after the session ended, as the login window leaves the
    // hub: a new session, its own client state and holder accounts.
    void logInAgain() {
        EGetData& hub = *h.hub;
        hub.inputSave.branchId = "1";
        hub.inputSave.accout = "10000001";
        hub.inputSave.accoutType = 8;
        hub.inputSave.sessionID = TradeViewsHarness::kSession + 1;
        hub.clientinfos->m_zjzh = "10000001";
        auto& gd = *hub.clientinfos->gdinfos;
        gd.gddms.resize(1);
        gd.gddms[0].gddm = "A123456789";
        gd.gddms[0].wttype = 1;
        gd.gddms[0].zjzh = "10000001";
        gd.CalcGdInfo(8, "10000001");
        hub.tradeLoginFlag = true;
        h.link.m_blogout = false;
        h.link.tradeLoginFlag = 1;
        h.link.sessionID = TradeViewsHarness::kSession + 1;
    }
    // Types a code as the customer does, one character at a time.
    static void type(ETradeWTView& page, const std::string& code) {
        page.gpcodeText->clear();
        for (char c : code) page.gpcodeText->insert(QString(QChar(c)));
    }

    TradeViewsHarness h;
    RecordingMainView opener;
};

// A security's quote with its five levels, the asks and bids a cent apart from `ask1`, `bid1`.
inline quoteserver::SnapshotValues snapshot(const std::string& code, std::int16_t market, float ask1, float bid1,
                                            float now = 10.0f, float close = 9.9f) {
    quoteserver::SnapshotValues v;
    v.code = code;
    v.setcode = market;
    v.name = "演示股份";
    v.closeP = close;
    v.nowP = now;
    v.topP = close * 1.1f;
    v.lowP = close * 0.9f;
    v.xsflag = 2;
    v.sellP = {ask1, ask1 + 0.01f, ask1 + 0.02f, ask1 + 0.03f, ask1 + 0.04f};
    v.buyP = {bid1, bid1 - 0.01f, bid1 - 0.02f, bid1 - 0.03f, bid1 - 0.04f};
    v.sellV = {100, 200, 300, 400, 500};
    v.buyV = {110, 210, 310, 410, 510};
    return v;
}

}  // namespace tradeviewstest
