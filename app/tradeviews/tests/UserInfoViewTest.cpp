#include "tradeviews/ETradeUserInfoView.h"

#include "TradeViewsHarness.h"

#include "tradeserver/BrokerSimulator.h"
#include "tradeviews/ETradeFuncBarView.h"
#include "tradeviews/QueryGridModel.h"
#include "ui/BottomLeftFrame.h"
#include "uikit/myTableView2.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace tradeviewstest {
namespace {

// Rows "<prefix>0".."<prefix>n-1" in one column (code, field 140) and a name column.
std::vector<std::vector<std::string>> codeRows(int from, int count) {
    std::vector<std::vector<std::string>> rows;
    for (int i = from; i < from + count; ++i) rows.push_back({std::to_string(600000 + i), "名" + std::to_string(i)});
    return rows;
}

ParseRecv chunk(int from, int count, int total, const std::string& position) {
    ParseRecv p = answerTable({140, 141}, codeRows(from, count));
    p.sFieldColstr[0].m_sFieldName = "证券代码";
    p.sFieldColstr[1].m_sFieldName = "证券名称";
    p.ntotalnum = total;
    p.strpos = position;
    return p;
}

class UserInfoViewTest : public ::testing::Test {
protected:
    ETradeUserInfoView& open(std::int32_t tag, bool toolbar = true) {
        page = std::make_unique<ETradeUserInfoView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 2);
        page->resize(800, 240);
        page->setNtag(tag);
        page->setToolbarShowFlag(toolbar);
        page->onviewDidAppear(false);
        h.advance(0ms);
        return *page;
    }
    SentRequest last() const {
        const auto r = h.requests();
        return r.empty() ? SentRequest{} : r.back();
    }
    void answer(std::int32_t reqIndex, ParseRecv p) { h.link.answer(page->tradeindex, reqIndex, std::move(p)); }

    TradeViewsHarness h;
    std::unique_ptr<ETradeUserInfoView> page;
};

TEST_F(UserInfoViewTest, ACreditAccountBesideAnOrderKindQueriesThatKindsList) {
    const std::pair<std::int32_t, std::int32_t> table[] = {{2, 157},  {3, 109},  {8, 111},  {9, 102}, {15, 108},
                                                           {20, 110}, {29, 145}, {30, 146}, {0, 6},   {24, 6}};
    ETradeUserInfoView& p = open(57);
    h.setCredit(true);
    for (const auto& [tradeType, query] : table) {
        h.hub->tradeType = tradeType;
        EXPECT_EQ(p.GetQueryindexFromTag(6), query) << tradeType;
    }
    h.hub->saveDate.nStartDate = 20260101;
    h.hub->tradeType = 21;
    p.GetQueryindexFromTag(6);
    EXPECT_EQ(h.hub->saveDate.nStartDate, 0);
    h.setCredit(false);
    h.hub->tradeType = 3;
    EXPECT_EQ(p.GetQueryindexFromTag(6), 6);
}

TEST_F(UserInfoViewTest, EachQueryGoesOutAsItsTradeFunction) {
    const std::pair<std::int32_t, std::int32_t> table[] = {{6, 1114},  {57, 1104},  {58, 1110},  {59, 1138},
                                                           {61, 1116}, {116, 1176}, {162, 1174}, {211, 1108}};
    for (const auto& [tag, function] : table) {
        open(tag, false);
        const SentRequest r = last();
        EXPECT_EQ(r.reqIndex, tag + 1004) << tag;
        EXPECT_EQ(r.function(), function) << tag;
        EXPECT_EQ(r.objIndex, page->tradeindex) << tag;
    }
    // A query without a request of its own sends nothing and leaves the page busy.
    const std::size_t sent = h.requests().size();
    ETradeUserInfoView& p = open(113, false);
    EXPECT_EQ(h.requests().size(), sent);
    EXPECT_FALSE(p.IsCanQueryOther());
}

TEST_F(UserInfoViewTest, TheBusinessFlagPicksTheQuerysFunctionId) {
    struct Case {
        std::int32_t tag;
        std::int32_t newer;  // while the flag is set
        std::int32_t older;  // while it is clear
    };
    const Case cases[] = {{6, 1114, 502},   {57, 1104, 522}, {58, 1110, 524},  {60, 1118, 514},  {61, 1116, 526},
                          {124, 1156, 526}, {143, 902, 512}, {211, 1108, 510}, {59, 1138, 1138}, {116, 1176, 1176}};
    for (const bool flag : {true, false}) {
        h.hub->m_bpcywflag = flag;
        for (const Case& c : cases) {
            open(c.tag, false);
            EXPECT_EQ(last().reqIndex, c.tag + 1004) << c.tag;
            EXPECT_EQ(last().function(), flag ? c.newer : c.older) << c.tag << (flag ? " set" : " clear");
        }
    }
}

TEST_F(UserInfoViewTest, TheHolderListReachesPastItsFirstThreeHundredAccounts) {
    // The loopback broker's long holder list, as its login leaves it in the client cache.
    tradeserver::BrokerAccount account;
    account.name = "演示客户";
    account.fundAccount = "10000001";
    account.addNumberedHolders(350);
    std::vector<std::vector<std::string>> rows;
    for (const tradeserver::BrokerHolder& holder : account.holders)
        rows.push_back({holder.gddm, holder.gdmc, std::to_string(holder.wttype), holder.zjzh, holder.xwdm});
    ParseRecv holders = answerTable({123, 124, 125, 121, 173}, rows);
    ASSERT_TRUE(h.hub->getGDCXInfo(&holders));
    ETradeUserInfoView& p = open(2);
    EXPECT_EQ(p.ntotalline(), 350);
    EXPECT_EQ(p.nmaxpage(), 2);
    ASSERT_EQ(p.gridModel()->rowCount(), 350);
    const QString lastHolder = QString::fromStdString(account.holders.back().gddm);
    int found = -1;
    for (int r = 0; r < p.gridModel()->rowCount(); ++r)
        if (p.gridModel()->cellText(r, 0).startsWith(lastHolder)) found = r;
    EXPECT_GE(found, 300);
}

TEST(QueryGridSortTest, AHeaderClickCyclesTheDirectionAndAStrayOneGoesToTheAnswerOrder) {
    const std::vector<QueryRow> rows;
    QueryGridModel model(&rows, [] { return false; });
    model.setColumns({{0, QStringLiteral("代码"), 60, 0}, {1, QStringLiteral("名称"), 60, 0}});
    QHeaderView header(Qt::Horizontal);
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, -1}, {-1, 0}, {0, 1}, {2, 0}, {-2, 0}, {99, 0}};
    for (const auto& [stored, next] : cases) {
        std::int32_t column = 0;
        std::int32_t direction = stored;
        ASSERT_TRUE(model.sortOnHeaderClick(header, 0, column, direction));
        EXPECT_EQ(direction, next) << stored;
        EXPECT_EQ(column, 0);
    }
}

TEST_F(UserInfoViewTest, AQueryIsGatheredInChunksAndShownOnceComplete) {
    ETradeUserInfoView& p = open(59);
    ASSERT_EQ(last().reqIndex, 59 + 1004);
    EXPECT_EQ(last().objIndex, p.tradeindex);
    EXPECT_EQ(last().field("F1207"), "P");
    answer(1063, chunk(0, 300, 650, "pos1"));
    EXPECT_EQ(last().field("F1207"), "300");
    EXPECT_EQ(p.showDataArray().size(), 0u) << "rows show only when the query is complete";
    EXPECT_FALSE(p.IsCanQueryOther());
    answer(1063, chunk(300, 300, 650, "pos2"));
    EXPECT_EQ(last().field("F1207"), "600");
    const std::size_t sent = h.requests().size();
    answer(1063, chunk(600, 50, 650, ""));
    EXPECT_EQ(h.requests().size(), sent);
    EXPECT_EQ(p.showDataArray().size(), 650u);
    EXPECT_EQ(p.ntotalline(), 650);
    EXPECT_EQ(p.nmaxpage(), 1);
    EXPECT_TRUE(p.IsCanQueryOther());
    EXPECT_EQ(p.gridModel()->rowCount(), 650);
    EXPECT_EQ(p.gridModel()->cellText(649, 0), QStringLiteral("600649"));
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QStringLiteral("共650条"));
}

// While a query is out its empty table does not read as a list without rows: the bar says
// the query is under way until the rows, an empty list or a failure come.
TEST_F(UserInfoViewTest, AQueryUnderWayDoesNotReadAsAnEmptyResult) {
    const QString querying = QString::fromUtf8(ETradeFuncBarView::kQueryingText);
    const struct {
        const char* name;
        ParseRecv answer;
        const char* total;
    } cases[] = {
        {"rows", chunk(0, 3, 3, ""), "共3条"},
        {"no rows", chunk(0, 0, 0, ""), "共0条"},
        {"failure", failedAnswer("-1", "查询失败"), ETradeFuncBarView::kFailedText},
        {"time-out", timeOutAnswer(), ETradeFuncBarView::kFailedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ETradeUserInfoView& p = open(59);
        EXPECT_EQ(p.gridModel()->rowCount(), 0);
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), querying);
        answer(1063, c.answer);
        EXPECT_TRUE(p.IsCanQueryOther());
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QString::fromUtf8(c.total));
        // A refresh is a query under way again.
        p.refreshpage();
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), querying);
    }
}

// A query the broker does not offer is said on the page, with no box: the bar says that it is
// not offered rather than to refresh, which would only meet the same refusal, at every visit
// alike. Any other failure is still told in its box and asks for a refresh. On a plain list
// and on one over dates alike, the next query takes the bar back.
TEST_F(UserInfoViewTest, AQueryTheBrokerDoesNotOfferIsSaidOnThePageWithoutABox) {
    const struct {
        const char* name;
        ParseRecv failure;
        const char* total;
        bool box;
    } cases[] = {
        {"not offered", failedAnswer("-1", tradeserver::BrokerSimulator::kNotOfferedText),
         ETradeFuncBarView::kNotOfferedText, false},
        {"not offered, the other wording", failedAnswer("-1", "系统暂不支持该功能"), ETradeFuncBarView::kNotOfferedText,
         false},
        {"refused", failedAnswer("-1", "系统忙"), ETradeFuncBarView::kFailedText, true},
        {"time-out", sentTimeOut(1), ETradeFuncBarView::kFailedText, true},
    };
    for (const auto& c : cases) {
        for (const std::int32_t tag : {59, 61}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(tag);
            for (int visit = 0; visit < 2; ++visit) {
                ETradeUserInfoView& p = open(tag);
                const std::size_t before = h.alerts.shown().size();
                answer(tag + 1004, c.failure);
                h.advance(0ms);
                ASSERT_EQ(h.alerts.shown().size(), before + (c.box ? 1 : 0)) << "visit " << visit;
                if (c.box) {
                    EXPECT_TRUE(h.alerts.shown().back().text.endsWith(QString::fromStdString(c.failure.psErrorData)))
                        << h.alerts.shown().back().text.toStdString();
                }
                EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QString::fromUtf8(c.total));
                EXPECT_TRUE(p.barView()->pageInfoLabel()->isVisibleTo(&p));
            }
            ETradeUserInfoView& p = *page;
            p.refreshpage();
            h.advance(0ms);
            EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QString::fromUtf8(ETradeFuncBarView::kQueryingText));
            answer(tag + 1004, chunk(0, 2, 2, ""));
            EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QStringLiteral("共2条"));
        }
    }
}

// A list beside a form has no toolbar; one the broker does not offer (the subscription form's
// list of new shares) says so on a status line under its grid, with no box, and its
// headings as last answered stay over it. Any other failure is told in its box, the list
// without a status line as before.
TEST_F(UserInfoViewTest, AListBesideAFormTheBrokerDoesNotOfferSaysSoOnAStatusLine) {
    const struct {
        const char* name;
        ParseRecv failure;
        bool notOffered;
    } cases[] = {
        {"not offered", failedAnswer("-1", tradeserver::BrokerSimulator::kNotOfferedText), true},
        {"refused", failedAnswer("-1", "系统忙"), false},
    };
    constexpr std::int32_t kNewShares = 123;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // After a page over dates, whose bar's button reads 查询.
        ETradeUserInfoView& p = open(61);
        p.setNtag(kNewShares);
        p.setToolbarShowFlag(false);
        p.onviewDidAppear(false);
        h.advance(0ms);
        answer(kNewShares + 1004, chunk(0, 2, 2, ""));
        h.advance(0ms);
        ASSERT_EQ(p.gridModel()->columnCount(), 2);
        // The quota that follows the list.
        answer(ETradeUserInfoView::kQuotaRequest, chunk(0, 0, 0, ""));
        const auto grid = platform::ui::BottomLeftFrame::frameOf(p.tableView()).value_or(QRectF());
        EXPECT_EQ(grid.height(), 240);
        EXPECT_FALSE(p.barView()->pageInfoLabel()->isVisibleTo(&p));

        p.refreshpage();
        h.advance(0ms);
        const std::size_t before = h.alerts.shown().size();
        answer(kNewShares + 1004, c.failure);
        h.advance(0ms);
        EXPECT_EQ(h.alerts.shown().size(), before + (c.notOffered ? 0 : 1));
        EXPECT_EQ(p.gridModel()->columnCount(), 2);
        EXPECT_EQ(p.gridModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("证券名称"));
        EXPECT_EQ(p.barView()->pageInfoLabel()->isVisibleTo(&p), c.notOffered);
        const auto shrunk = platform::ui::BottomLeftFrame::frameOf(p.tableView()).value_or(QRectF());
        if (c.notOffered) {
            EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QString::fromUtf8(ETradeFuncBarView::kNotOfferedText));
            EXPECT_EQ(shrunk.height(), 240 - ETradeFuncBarView::kRowHeight);
            EXPECT_TRUE(p.barView()->refreshButton()->isVisibleTo(&p));
            EXPECT_EQ(p.barView()->refreshButton()->text(), QStringLiteral("刷新"));
        } else {
            EXPECT_EQ(shrunk.height(), 240);
        }
    }
}

// A query without its answer in time says so (共0条 would read as a list known to be empty);
// its answer, coming after all, fills the page while the page still shows that failure,
// also when it comes while the failure's box is open. A query asked since takes its place.
TEST_F(UserInfoViewTest, ALateAnswerFillsThePageThatShowsItsQuerysFailure) {
    const QString failed = QString::fromUtf8(ETradeFuncBarView::kFailedText);
    const struct {
        const char* name;
        bool whileTheBoxIsOpen;
        bool refreshedFirst;
        std::size_t rows;
        const char* total;
    } cases[] = {
        {"after the box", false, false, 3, "共3条"},
        {"while the box is open", true, false, 3, "共3条"},
        {"after a refresh", false, true, 0, ETradeFuncBarView::kQueryingText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ETradeUserInfoView& p = open(59);
        auto late = std::make_shared<ParseRecv>(chunk(0, 3, 3, ""));
        bool taken = false;
        {
            WhileTheBoxIsOpen box([&] {
                if (c.whileTheBoxIsOpen) taken = h.link.areceiver().OnLateAnswer(p.tradeindex, 1063, late);
            });
            answer(1063, sentTimeOut(7));
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_TRUE(box.shown[0].contains(QStringLiteral("-100"))) << box.shown[0].toStdString();
        }
        if (!c.whileTheBoxIsOpen) {
            EXPECT_EQ(p.barView()->pageInfoLabel()->text(), failed);
            EXPECT_EQ(p.failedIndex(), 1063);
            if (c.refreshedFirst) p.refreshpage();
            taken = h.link.areceiver().OnLateAnswer(p.tradeindex, 1063, late);
        }
        EXPECT_EQ(taken, !c.refreshedFirst);
        EXPECT_EQ(p.showDataArray().size(), c.rows);
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QString::fromUtf8(c.total));
        EXPECT_EQ(p.IsCanQueryOther(), !c.refreshedFirst);
        expectRowsUnderHeadings(*p.gridModel(), c.rows);
    }
}

// A list that fails says so under its headings as last answered, even when the page showed
// another list meanwhile; a list never answered has none to show.
TEST_F(UserInfoViewTest, AFailedListKeepsItsHeadings) {
    const QString failed = QString::fromUtf8(ETradeFuncBarView::kFailedText);
    for (const ParseRecv& failure : {sentTimeOut(5), failedAnswer("-1", "系统忙")}) {
        ETradeUserInfoView& p = open(59);
        answer(1063, chunk(0, 3, 3, ""));
        ASSERT_EQ(p.gridModel()->columnCount(), 2);
        p.refreshpage();
        h.advance(0ms);
        answer(1063, failure);
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), failed);
        EXPECT_EQ(p.gridModel()->rowCount(), 0);
        ASSERT_EQ(p.gridModel()->columnCount(), 2);
        EXPECT_EQ(p.gridModel()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("证券名称"));
        // Another list and back: the failure of the first shows its own headings again.
        p.setNtag(211);
        p.onviewDidAppear(false);
        h.advance(0ms);
        answer(211 + 1004, failure);
        EXPECT_EQ(p.gridModel()->columnCount(), 0) << "never answered";
        p.setNtag(59);
        p.onviewDidAppear(false);
        h.advance(0ms);
        answer(1063, failure);
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), failed);
        ASSERT_EQ(p.gridModel()->columnCount(), 2);
        EXPECT_EQ(p.gridModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("证券代码"));
    }
}

TEST_F(UserInfoViewTest, GatheringStopsAtTheTotalOnAnEmptyChunkAndWithoutATotal) {
    struct Case {
        int total;
        int second;  // rows of the second chunk
        std::size_t requests;  // requests sent in all
    };
    // A peer that keeps sending a position text: the total ends it, so does a chunk
    // without rows, and so does a server that names no total.
    const Case cases[] = {{300, 0, 1}, {900, 0, 2}, {0, 0, 1}};
    for (const Case& c : cases) {
        ETradeUserInfoView& p = open(59);
        const std::size_t before = h.requests().size() - 1;
        answer(1063, chunk(0, 300, c.total, "more"));
        if (h.requests().size() - before > 1) answer(1063, chunk(300, c.second, c.total, "more"));
        EXPECT_EQ(h.requests().size() - before, c.requests) << c.total;
        EXPECT_TRUE(p.IsCanQueryOther()) << c.total;
    }
}

// The order page's list shown twice in one turn (买入 by its keys opens the page, then hands
// it the stock on screen): one query goes out, so that each row is listed once.
TEST_F(UserInfoViewTest, ShownTwiceInOneTurnItAsksOnceAndListsEachRowOnce) {
    const auto listQueries = [&] {
        const auto sent = h.requests();
        return std::count_if(sent.begin(), sent.end(), [](const SentRequest& r) { return r.reqIndex == 6 + 1004; });
    };
    ETradeUserInfoView& p = open(6);
    answer(6 + 1004, chunk(0, 3, 3, ""));
    ASSERT_EQ(p.rawDataArray().size(), 3u);
    const auto before = listQueries();
    p.onviewDidAppear(false);
    p.onviewDidAppear(false);
    h.advance(0ms);
    EXPECT_EQ(listQueries(), before + 1);
    for (auto n = before; n < listQueries(); ++n) answer(6 + 1004, chunk(0, 3, 3, ""));
    EXPECT_EQ(p.rawDataArray().size(), 3u);
}

TEST_F(UserInfoViewTest, ALateAnswerOfAnAbandonedQueryIsDropped) {
    ETradeUserInfoView& p = open(59);
    page->setNtag(162);
    page->onviewDidAppear(false);
    h.advance(0ms);
    answer(1063, chunk(0, 3, 3, ""));
    EXPECT_EQ(p.rawDataArray().size(), 0u);
    answer(162 + 1004, chunk(0, 2, 2, ""));
    EXPECT_EQ(p.rawDataArray().size(), 2u);
}

// Opening another query drops the shown query's headings and rows at once, before its own
// answer (or refusal) is in: its fixed headings, or none.
// A side list beside an order page has no toolbar: its grid reaches the top, headings
// first, after rows or a refusal of the IPO list 123; with the toolbar the grid starts below
// it, and so it does on a side list the broker does not offer, under its status line.
TEST_F(UserInfoViewTest, ASideListsGridTakesTheToolbarsBand) {
    enum class Answer { rows, refused, notOffered };
    for (const bool toolbar : {false, true}) {
        for (const Answer a : {Answer::refused, Answer::rows, Answer::notOffered}) {
            SCOPED_TRACE(std::string(toolbar ? "toolbar" : "side list") + ", answer " +
                         std::to_string(static_cast<int>(a)));
            h.hub->tradeType = 24;
            ETradeUserInfoView& p = open(123, toolbar);
            answer(last().reqIndex,
                   a == Answer::rows          ? chunk(0, 3, 3, "")
                       : a == Answer::refused ? failedAnswer("-1", "系统忙")
                                              : failedAnswer("-1", "演示交易服务器暂不支持此功能"));
            // A side list the broker does not offer says so on a status line of its own.
            const bool band = toolbar || a == Answer::notOffered;
            EXPECT_EQ(platform::ui::BottomLeftFrame::frameOf(p.tableView()).value_or(QRectF()),
                      QRectF(0, 0, 800, band ? 215 : 240));
            EXPECT_EQ(p.tableView()->geometry().top(), band ? 25 : 0);
        }
    }
}

// The IPO list beside the subscription page asks for the quotas once it has its rows. A
// server that refuses the list refuses the quotas too: one box tells it, not two of the same
// words, and the quotas read 0 either way. A list or quota the broker does not offer is told
// in no box (the list's status line says it).
TEST_F(UserInfoViewTest, ARefusedIpoListIsToldOnceAndAsksNoQuota) {
    const ParseRecv busy = failedAnswer("-1", "系统忙");
    const ParseRecv notOffered = failedAnswer("-1", "演示交易服务器暂不支持此功能");
    const struct {
        const char* name;
        std::optional<ParseRecv> listRefusal;  // none: the list's rows come
        ParseRecv quotaRefusal;
        std::size_t boxes;
    } cases[] = {
        {"list refused", busy, busy, 1},
        {"quota refused", std::nullopt, busy, 1},
        {"list not offered", notOffered, notOffered, 0},
        {"quota not offered", std::nullopt, notOffered, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = h.alerts.shown().size();
        h.hub->tradeType = 24;
        h.hub->saveDate.xgsg_ed_sh = "800";
        open(123, false);
        answer(last().reqIndex, c.listRefusal ? *c.listRefusal : chunk(0, 3, 3, ""));
        if (last().reqIndex == ETradeUserInfoView::kQuotaRequest) {
            EXPECT_FALSE(c.listRefusal);
            answer(ETradeUserInfoView::kQuotaRequest, c.quotaRefusal);
        }
        h.advance(0ms);
        EXPECT_EQ(h.alerts.shown().size() - before, c.boxes);
        EXPECT_EQ(h.hub->saveDate.xgsg_ed_sh, "0");
        EXPECT_TRUE(page->IsCanQueryOther());
    }
}

TEST_F(UserInfoViewTest, AnotherQueryShowsNoneOfTheLastQuerysHeadings) {
    const std::pair<std::int32_t, QString> cases[] = {{124, QString()}, {58, QString()}, {100, QStringLiteral("市场")}};
    for (const auto& [tag, firstHeading] : cases) {
        ETradeUserInfoView& p = open(59);
        answer(1063, chunk(0, 3, 3, ""));
        ASSERT_EQ(p.gridModel()->columnCount(), 2);
        ASSERT_EQ(p.gridModel()->rowCount(), 3);
        p.setNtag(tag);
        p.onviewDidAppear(false);
        EXPECT_EQ(p.gridModel()->rowCount(), 0) << tag;
        if (firstHeading.isEmpty()) {
            EXPECT_EQ(p.gridModel()->columnCount(), 0) << tag;
        } else {
            ASSERT_GT(p.gridModel()->columnCount(), 0) << tag;
            EXPECT_EQ(p.gridModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), firstHeading) << tag;
        }
    }
}

TEST_F(UserInfoViewTest, PositionsAreFollowedByTheFundsQueryAndTheSummary) {
    ETradeUserInfoView& p = open(6);
    ASSERT_EQ(last().reqIndex, 6 + 1004);
    answer(1010, chunk(0, 2, 2, ""));
    ASSERT_EQ(last().reqIndex, 10);
    EXPECT_EQ(last().function(), 104);
    EXPECT_FALSE(p.IsCanQueryOther()) << "busy until the funds answer";
    ParseRecv funds = answerTable({132, 300, 301}, {{"0", "5000.00", "4000.00"}});
    answer(10, std::move(funds));
    EXPECT_TRUE(p.IsCanQueryOther());
    EXPECT_FALSE(platform::ui::BottomLeftFrame::frameOf(p.barView()->rmbInfoLabel()).value_or(QRectF()).isEmpty());
}

TEST_F(UserInfoViewTest, ATimeOutOfTheFundsQueryFreesThePage) {
    ETradeUserInfoView& p = open(6);
    answer(1010, chunk(0, 1, 1, ""));
    answer(10, timeOutAnswer());
    EXPECT_TRUE(p.IsCanQueryOther());
    ASSERT_FALSE(h.alerts.shown().empty());
    EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("资金查询失败\r错误信息:-100,")));
}

// Both of 资金股份's queries time out in one visit: one box tells the link's failure, naming
// the query it is about; the funds that followed the positions onto the same silent link add
// none. The next refresh tells its own, and the same failure met again while its box is open
// is not shown a second time.
TEST_F(UserInfoViewTest, EachFailureBoxNamesItsQueryAndIsNotRepeated) {
    ETradeUserInfoView& p = open(6);
    const std::size_t before = h.alerts.shown().size();
    answer(1010, sentTimeOut(1));
    answer(10, sentTimeOut(2));
    ASSERT_EQ(h.alerts.shown().size(), before + 1);
    EXPECT_EQ(h.alerts.shown()[before].text, QStringLiteral("股份查询失败\r错误信息:-100,接收应答超时或网络已断开"));

    // The trader asks again, the funds time out, and while their box is open the trader asks
    // once more and the funds time out again.
    std::vector<QString> shownWhileOpen;
    {
        WhileTheBoxIsOpen trader([&] {
            p.refreshpage();
            h.advance(0ms);
            answer(10, sentTimeOut(3));
        });
        p.refreshpage();
        h.advance(0ms);
        answer(10, sentTimeOut(4));
        shownWhileOpen = trader.shown;
    }
    ASSERT_EQ(shownWhileOpen.size(), 1u);
    EXPECT_EQ(shownWhileOpen[0], QStringLiteral("资金查询失败\r错误信息:-100,接收应答超时或网络已断开"));
}

// 资金股份 reads the positions, then the funds: whichever of the two fails, and however
// (a time-out, a refusal while the link is brought back, the server's refusal), the page
// says the query failed, never 共0条 over an empty table, until the next query.
TEST_F(UserInfoViewTest, FundsAndPositionsSayTheQueryFailedOnEveryFailure) {
    const auto reconnecting = [] {
        ParseRecv p;
        p.setFailure("R", "-101", "正在重新连接");
        return p;
    };
    const struct {
        const char* name;
        bool linkLost;  // the session is being brought back meanwhile
        std::optional<ParseRecv> positions;  // none: rows
        std::optional<ParseRecv> funds;  // none: not asked, or a table
    } cases[] = {
        {"positions time out, funds refused while reconnecting", true, sentTimeOut(3), reconnecting()},
        {"positions time out, funds answered", false, sentTimeOut(3), std::nullopt},
        {"both refused while reconnecting", true, reconnecting(), reconnecting()},
        {"positions refused, funds time out", false, failedAnswer("-1", "系统忙"), timeOutAnswer()},
        {"positions in, funds time out", false, std::nullopt, sentTimeOut(4)},
        {"positions in, funds refused while reconnecting", true, std::nullopt, reconnecting()},
        {"positions in, funds refused", false, std::nullopt, failedAnswer("-1", "系统忙")},
    };
    const QString failed = QString::fromUtf8(ETradeFuncBarView::kFailedText);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.link.tradeLoginFlag = 1;
        h.link.breloginflag = false;
        ETradeUserInfoView& p = open(6);
        h.link.breloginflag = c.linkLost;
        const std::size_t sent = h.requests().size();
        answer(1010, c.positions ? *c.positions : chunk(0, 3, 3, ""));
        ASSERT_EQ(h.requests().size(), sent + 1);
        ASSERT_EQ(last().reqIndex, 10);
        answer(10, c.funds ? *c.funds : answerTable({132, 300, 301}, {{"0", "5000.00", "4000.00"}}));
        EXPECT_TRUE(p.IsCanQueryOther());
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), failed);
        expectRowsUnderHeadings(*p.gridModel(), c.positions ? 0 : 3);
    }
    h.link.breloginflag = false;
    h.link.tradeLoginFlag = 0;
}

// 资金股份's funds line shows only figures read for the query shown: blank while a query is
// under way and after the funds failed, never the previous read's as if current; funds read
// while the positions failed stand under the failure.
TEST_F(UserInfoViewTest, TheFundsLineShowsOnlyFiguresReadForTheQueryShown) {
    const auto funds = [](const char* balance) { return answerTable({132, 300, 301}, {{"0", balance, "4000.00"}}); };
    ETradeUserInfoView& p = open(6);
    const QLabel* line = p.barView()->rmbInfoLabel();
    const QString querying = QString::fromUtf8(ETradeFuncBarView::kQueryingText);
    const QString failed = QString::fromUtf8(ETradeFuncBarView::kFailedText);
    EXPECT_EQ(line->text(), QString());
    answer(1010, chunk(0, 2, 2, ""));
    answer(10, funds("94044.00"));
    EXPECT_TRUE(line->text().contains(QStringLiteral("余额:94044.00"))) << line->text().toStdString();

    struct Case {
        const char* name;
        std::optional<ParseRecv> positions;  // none: rows
        ParseRecv funds;
        const char* shown;  // the balance shown at the end; empty for none
    };
    const Case cases[] = {
        {"funds time out", std::nullopt, sentTimeOut(5), ""},
        {"funds refused", std::nullopt, failedAnswer("-1", "系统忙"), ""},
        {"positions refused, funds read", failedAnswer("-1", "系统忙"), funds("70448.00"), "70448.00"},
        {"both read", std::nullopt, funds("70448.00"), "70448.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.getButtonClick(ETradeFuncBarView::kRefresh);
        h.advance(0ms);
        ASSERT_EQ(last().reqIndex, 1010);
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), querying);
        EXPECT_EQ(line->text(), QString());
        answer(1010, c.positions ? *c.positions : chunk(0, 2, 2, ""));
        EXPECT_EQ(line->text(), QString());
        ASSERT_EQ(last().reqIndex, 10);
        answer(10, c.funds);
        if (*c.shown == '\0') {
            EXPECT_EQ(p.barView()->pageInfoLabel()->text(), failed);
            EXPECT_EQ(line->text(), QString());
        } else {
            EXPECT_TRUE(line->text().contains(QStringLiteral("余额:") + QString::fromUtf8(c.shown)))
                << line->text().toStdString();
        }
    }
}

// Both of 资金股份's queries time out, and the funds' answer comes after all: the positions
// are still missing, so the page still says the query failed (not 共0条 over an empty
// table). The positions' own late answer fills the page, which then reads the funds again.
TEST_F(UserInfoViewTest, ALateFundsAnswerDoesNotFillPositionsThatFailed) {
    const QString failed = QString::fromUtf8(ETradeFuncBarView::kFailedText);
    ETradeUserInfoView& p = open(6);
    answer(1010, sentTimeOut(3));
    ASSERT_EQ(last().reqIndex, 10);
    answer(10, sentTimeOut(4));
    ASSERT_EQ(p.barView()->pageInfoLabel()->text(), failed);
    const std::size_t sent = h.requests().size();

    auto lateFunds = std::make_shared<ParseRecv>(answerTable({132, 300, 301}, {{"0", "5000.00", "4000.00"}}));
    h.link.areceiver().OnLateAnswer(p.tradeindex, 10, lateFunds);
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), failed);
    EXPECT_EQ(p.gridModel()->rowCount(), 0);
    EXPECT_TRUE(p.IsCanQueryOther());

    EXPECT_TRUE(h.link.areceiver().OnLateAnswer(p.tradeindex, 1010, std::make_shared<ParseRecv>(chunk(0, 3, 3, ""))));
    ASSERT_EQ(h.requests().size(), sent + 1);
    EXPECT_EQ(last().reqIndex, 10);
    answer(10, answerTable({132, 300, 301}, {{"0", "5000.00", "4000.00"}}));
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QStringLiteral("共3条"));
    expectRowsUnderHeadings(*p.gridModel(), 3);
    EXPECT_TRUE(p.IsCanQueryOther());
}

TEST_F(UserInfoViewTest, HistoryRangesAreCheckedBeforeAQuery) {
    struct Case {
        std::int32_t tag;
        double days;
        std::int32_t start, end;
        const char* alert;  // nullptr: sent
    };
    const Case cases[] = {
        {57, 366, 20250101, 20260102, "查询间隔不能大于365天"},
        {35, 366, 20250101, 20260102, nullptr},
        {57, 10, 20260110, 20260101, "时间设置错误:结束日期早于开始日期,请重新选择"},
        {57, 365, 20250101, 20260101, nullptr},
    };
    for (const Case& c : cases) {
        ETradeUserInfoView& p = open(c.tag);
        answer(c.tag + 1004, chunk(0, 1, 1, ""));
        h.hub->saveDate.dstartDate = 0;
        h.hub->saveDate.dendDate = c.days * 86400;
        h.hub->saveDate.nStartDate = c.start;
        h.hub->saveDate.nEndDate = c.end;
        const std::size_t alerts = h.alerts.shown().size();
        const std::size_t sent = h.requests().size();
        p.getButtonClick(5);
        if (c.alert) {
            ASSERT_EQ(h.alerts.shown().size(), alerts + 1) << c.tag;
            EXPECT_EQ(h.alerts.shown().back().text, QString::fromUtf8(c.alert));
            EXPECT_EQ(h.requests().size(), sent);
        } else {
            EXPECT_EQ(h.requests().size(), sent + 1) << c.tag;
        }
    }
}

// An empty answer over a range of dates says that the range holds nothing, naming it; a list
// of today's has no range to name.
TEST_F(UserInfoViewTest, AnEmptyHistoryNamesTheRangeThatHoldsNothing) {
    const struct {
        std::int32_t tag;
        bool dated;
    } cases[] = {{57, true}, {58, true}, {60, true}, {211, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        ETradeUserInfoView& p = open(c.tag);
        answer(c.tag + 1004, chunk(0, 0, 0, ""));
        const ETradeFuncBarView& bar = *p.barView();
        const QString range = bar.sDate()->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至") +
            bar.eDate()->date().toString(QStringLiteral("yyyy-MM-dd"));
        EXPECT_EQ(bar.pageInfoLabel()->text(),
                  c.dated ? QStringLiteral("共0条,") + range + QStringLiteral("没有记录") : QStringLiteral("共0条"));
    }
}

TEST_F(UserInfoViewTest, HeaderClicksCycleDescendingAscendingAndReceivedOrder) {
    ETradeUserInfoView& p = open(59);
    ParseRecv p3 = answerTable({140, 300}, {{"a", "9.8"}, {"b", "12.50"}, {"c", "-3"}});
    answer(1063, std::move(p3));
    const auto firstCodes = [&] {
        std::string s;
        for (int r = 0; r < p.gridModel()->rowCount(); ++r) s += p.gridModel()->cellText(r, 0).toStdString();
        return s;
    };
    const char* expected[] = {"bac", "cab", "abc"};
    for (const char* e : expected) {
        p.headerClicked(1);
        p.headerClicked(1);  // ignored while the first is handled
        h.advance(21ms);
        EXPECT_EQ(firstCodes(), e);
    }
}

TEST_F(UserInfoViewTest, RefreshWhileAQueryIsOutDoesNothing) {
    ETradeUserInfoView& p = open(59);
    const std::size_t sent = h.requests().size();
    p.refreshpage();
    p.refreshpage2();
    h.advance(0ms);
    EXPECT_EQ(h.requests().size(), sent);
}

}  // namespace
}  // namespace tradeviewstest
