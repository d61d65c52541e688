// The loopback server's synthetic market, decoded by the hub: the answers agree with each
// other the way a real market's do.
#include "CodecFixture.h"
#include "ECommFixture.h"

#include "quote/QuoteListCodec.h"
#include "quoteserver/MarketService.h"

#include <algorithm>
#include <cmath>

using namespace codectest;
namespace qs = quoteserver;

namespace {

std::shared_ptr<const qs::MarketData> market() {
    static const auto data = std::make_shared<const qs::MarketData>(20240412);
    return data;
}

class MarketServiceTest : public CodecTest {
protected:
    qs::MarketService service{market()};

    HqResultData ask(const Bytes& request) {
        const qs::Bytes req(request.begin(), request.end());
        return answer(service.answerBody(req));
    }

    CombDataResult comb(const char* code, int setcode, int flags, int period, int bars, int ticks = 0) {
        CombDataResult dict;
        hub->getCombDataAns(ask(EGetData::getCombDataReqEx(code, setcode, flags, period, 1, 0, bars, -1, ticks, 0, 0)),
                            dict, period, "");
        return dict;
    }
};

TEST_F(MarketServiceTest, SnapshotMinutesTicksAndBarsAgree) {
    const CombDataResult d = comb("600000", 1, 0x6F, 4, 100, 2000);
    ASSERT_TRUE(d.GGHQ && d.ZST && d.FXT && d.TICK && d.CWSJ && d.GBBQ);
    const SinHqInfo& q = *d.GGHQ;
    EXPECT_EQ(q.gpcode, "600000");
    EXPECT_FALSE(q.gpname.empty());
    ASSERT_EQ(d.ZST->size(), 240u);
    EXPECT_EQ(d.ZST->front().minute, 571);
    EXPECT_EQ(d.ZST->back().minute, 900);
    EXPECT_FLOAT_EQ(q.nowP, d.ZST->back().now);
    EXPECT_FLOAT_EQ(q.nowP, d.TICK->back().nowPrice);
    ASSERT_EQ(d.FXT->size(), 100u);
    EXPECT_EQ(d.FXT->back().date, 20240412);
    EXPECT_FLOAT_EQ(d.FXT->back().closep, q.nowP);
    EXPECT_FLOAT_EQ(d.FXT->back().highp, q.maxP);
    EXPECT_FLOAT_EQ(d.FXT->back().lowp, q.minP);
    EXPECT_FLOAT_EQ(d.FXT->at(98).closep, q.closeP) << "yesterday's close is today's previous close";
    std::int64_t hands = 0;
    float high = 0;
    for (const Minute_Unit& m : *d.ZST) {
        hands += m.nowvol;
        high = std::max(high, m.now);
    }
    EXPECT_EQ(hands, static_cast<std::int64_t>(q.volume));
    EXPECT_EQ(static_cast<std::int64_t>(d.FXT->back().volumn), hands * 100);
    EXPECT_LE(high, q.maxP);
    EXPECT_GT(q.exchange, 0);
    EXPECT_LE(q.maxP, q.closeP * 1.1f + 0.01f);
    EXPECT_FLOAT_EQ(d.CWSJ->ActiveCapital, q.ActiveCapital);
    for (std::size_t i = 1; i < d.FXT->size(); ++i) EXPECT_LT(d.FXT->at(i - 1).date, d.FXT->at(i).date);
}

TEST_F(MarketServiceTest, WeeklyBarsComeBackInSharesAfterScaling) {
    for (const auto& [code, setcode, unit] :
         {std::tuple{"600000", 1, 100}, std::tuple{"999999", 1, 10000}, std::tuple{"399001", 0, 10000}}) {
        SCOPED_TRACE(code);
        const CombDataResult days = comb(code, setcode, 0x05, 4, 10);
        const CombDataResult weeks = comb(code, setcode, 0x05, 5, 3);
        ASSERT_EQ(weeks.FXT->size(), 3u);
        // 20240412 is a Friday: the last week is the last five days.
        double shares = 0;
        for (std::size_t i = 5; i < 10; ++i) shares += days.FXT->at(i).volumn;
        EXPECT_NEAR(weeks.FXT->back().volumn, shares, unit);
        EXPECT_FLOAT_EQ(weeks.FXT->back().closep, days.FXT->back().closep);
        EXPECT_FLOAT_EQ(weeks.FXT->back().openp, days.FXT->at(5).openp);
    }
}

TEST_F(MarketServiceTest, AYearOfALargeStockPassesTwoToThe31Shares) {
    // 20240412: 2023 is the last whole year of the history. Its bar comes in lots and is
    // scaled back to the shares of its days, past what 32 bits hold.
    const CombDataResult years = comb("600002", 1, 0x05, 11, 3);
    const CombDataResult days = comb("600002", 1, 0x05, 4, 400);
    ASSERT_EQ(years.FXT->size(), 3u);
    const Analyse_Unit& year = years.FXT->at(1);
    EXPECT_EQ(year.date / 10000, 2023);
    std::int64_t shares = 0;
    for (const Analyse_Unit& d : *days.FXT)
        if (d.date / 10000 == 2023) shares += d.volumn;
    EXPECT_GT(shares, std::int64_t{1} << 31);
    EXPECT_NEAR(static_cast<double>(year.volumn), static_cast<double>(shares), 100);
}

TEST_F(MarketServiceTest, MinuteBarsEndAtTheClose) {
    const CombDataResult d = comb("000001", 0, 0x05, 0, 100);
    ASSERT_EQ(d.FXT->size(), 100u);
    EXPECT_EQ(d.FXT->back().time, 900);
    EXPECT_EQ(d.FXT->back().date, 20240412);
    EXPECT_FLOAT_EQ(d.FXT->back().closep, d.GGHQ->nowP);
}

TEST_F(MarketServiceTest, StarSharesHaveAfterHoursTicks) {
    const CombDataResult d = comb("688001", 1, 0x09, 4, 0, 2000);
    ASSERT_TRUE(d.TICK);
    const auto after = std::count_if(d.TICK->begin(), d.TICK->end(), [](const TickInfo& t) { return t.nphflag == 1; });
    EXPECT_GT(after, 0);
    EXPECT_EQ(d.TICK->back().inOutFlag, 5);
    EXPECT_FLOAT_EQ(d.TICK->back().nowPrice, d.GGHQ->nowP);
}

TEST_F(MarketServiceTest, LongBarRequestsAreCutToOneAnswer) {
    const qs::Bytes body = service.answerBody([] {
        const Bytes r = EGetData::getCombDataReqEx("600000", 1, 13, 4, 1, 0, 5000, -1, 2000, 0, 0);
        return qs::Bytes(r.begin(), r.end());
    }());
    EXPECT_LE(body.size(), qs::MarketService::kMaxBody);
    CombDataResult dict;
    hub->getCombDataAns(answer(body), dict, 4, "");
    ASSERT_TRUE(dict.FXT && dict.TICK && dict.GGHQ);
    EXPECT_GT(dict.FXT->size(), 500u);
}

TEST_F(MarketServiceTest, CodeListsAndHostDataAgree) {
    ASSERT_TRUE(hub->getHostBaseDataAnsEx(ask(EGetData::getHostBaseDataReqEx())));
    EXPECT_EQ(hub->sysYMD, 20240412);
    EXPECT_GT(hub->szStockNum, 200);
    EXPECT_GT(hub->shStockNum, 200);
    for (int setcode : {0, 1}) {
        const int total = setcode ? hub->shStockNum : hub->szStockNum;
        for (int offset = 0; offset < total; offset += 100)
            hub->getAllStockChainAsn(ask(EGetData::getAllStockChainReq(setcode, offset, 100)));
    }
    ASSERT_EQ(static_cast<int>(hub->szStockArray.size()), hub->szStockNum);
    ASSERT_EQ(static_cast<int>(hub->shStockArray.size()), hub->shStockNum);
    EXPECT_EQ(hub->searchStockName("600000", 1), market()->find(1, "600000")->name);
    EXPECT_EQ(hub->shStockArray.front().gpcode.size(), 6u);
}

TEST_F(MarketServiceTest, MarketListPagesAreSortedByTheColumn) {
    std::vector<SinHqInfo> rows;
    std::int32_t total = 0;
    EGetData::getCombHQAnsNew(rows, total, ask(EGetData::getMultiCurrStockDataReqEx(6, 14, 0, 100, 1)));
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(total, static_cast<std::int32_t>(market()->domain(6).size()));
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].zaf + 1e-4f, rows[i].zaf) << i;
    EXPECT_EQ(rows[0].buyP.size(), 1u);
    EXPECT_EQ(rows[0].dataPre, 2);

    std::vector<SinHqInfo> tail;
    EGetData::getCombHQAnsNew(tail, total, ask(EGetData::getMultiCurrStockDataReqEx(6, 14, total - 5, 100, 1)));
    EXPECT_EQ(tail.size(), 5u);
}

TEST_F(MarketServiceTest, WatchListAndStatusBarQuotes) {
    std::vector<SinHqInfo> rows;
    std::int32_t total = 0;
    EGetData::getCombHQAnsNew(rows, total,
                              ask(EGetData::getCombHQReq("1600000"
                                                         "0000001"
                                                         "1688001",
                                                         3)));
    ASSERT_EQ(rows.size(), 3u);
    const CombDataResult single = comb("000001", 0, 0x01, 4, 0);
    EXPECT_EQ(rows[1].gpcode, "000001");
    EXPECT_FLOAT_EQ(rows[1].nowP, single.GGHQ->nowP);
    EXPECT_FLOAT_EQ(rows[1].zaf, single.GGHQ->zaf);

    hub->getCombHQAns(rows,
                      ask(EGetData::getCombHQReq2("19999991999998199999703990010399002039900303990050399006", 8)));
    ASSERT_EQ(rows.size(), 8u);
    for (const SinHqInfo& r : rows) EXPECT_TRUE(r.zsflag) << r.gpcode;
}

TEST_F(MarketServiceTest, CompanyDataTitlesLeadToTheirTexts) {
    std::vector<F10Title_Unit> titles;
    EGetData::getF10CFGAsn_ALL(ask(EGetData::getF10CFGReq_ALL("600000", 1)), titles);
    ASSERT_GE(titles.size(), 3u);
    const F10Title_Unit& t = titles[2];  // a page with a table
    const std::string text =
        EGetData::getF10TxtAsnEx(ask(EGetData::getF10TxtReqEx("600000", 1, 0, t.sFilePath, t.nOffset, t.nLength)));
    EXPECT_EQ(text.rfind("【" + t.sTitle + "】", 0), 0u) << text;
    EXPECT_EQ(text.find("│"), std::string::npos);
    EXPECT_NE(text.find("─"), std::string::npos);
    // A path the server does not know gives no text.
    EXPECT_EQ(EGetData::getF10TxtAsnEx(ask(EGetData::getF10TxtReqEx("600000", 1, 0, "../etc/passwd", 0, 100))), "");
}

TEST_F(MarketServiceTest, InformationTitlesAndPicking) {
    int with = 0, without = 0;
    for (const qs::Security& s : market()->securities(1)) {
        InfoTitleResult dict;
        EGetData::getInfoTitleDataAns(ask(EGetData::getInfoTitleDataReq(3, 0, 1, s.code, 1, "", "")), dict);
        (dict.TITLENUM > 0 ? with : without)++;
        if (dict.TITLENUM > 0) {
            EXPECT_EQ(dict.TITLENUM, 1);
            EXPECT_EQ(dict.INFOTITLE->at(0).theTitle.rfind(s.name, 0), 0u);
        }
    }
    EXPECT_GT(with, 0);
    EXPECT_GT(without, 0);

    PyxgResult picks;
    ASSERT_TRUE(EGetData::getPYXGAns(ask(EGetData::getPYXGReq("pf")), picks));
    for (const StockInfo& s : *picks.STOCK) EXPECT_EQ(s.gpspell.rfind("PF", 0), 0u) << s.gpspell;
    PyxgResult none;
    EXPECT_FALSE(EGetData::getPYXGAns(ask(EGetData::getPYXGReq("QQQQ")), none));
}

// Through the quote connection: the server's handlers, compression included.
using MarketOverConnection = ecommtest::ECommTest;

TEST_F(MarketOverConnection, CombinedAnswerDecodes) {
    qs::MarketService(market()).install(server);
    const Bytes req = EGetData::getCombDataReqEx("600000", 1, 13, 4, 1, 0, 1000, -1, 100, 0, 0);
    ASSERT_TRUE(comm->AsyncSendData(req, static_cast<std::uint16_t>(req.size()), win, 401));
    ASSERT_TRUE(waitCalls(1));
    const auto& call = receiver.calls[0];
    ASSERT_TRUE(call.result.hasAnswer());
    EXPECT_EQ(call.reqid, 4617);
    EXPECT_EQ(call.funcId, 401);
    platform::MainLoop loop2;
    EGetData decoder(nullptr, nullptr, loop2);
    CombDataResult dict;
    decoder.getCombDataAns(call.result, dict, call.funcId / 100, "");
    ASSERT_TRUE(dict.GGHQ && dict.FXT && dict.TICK);
    EXPECT_EQ(dict.TICK->size(), 100u);
    EXPECT_GT(dict.FXT->size(), 700u);
    EXPECT_FLOAT_EQ(dict.FXT->back().closep, dict.GGHQ->nowP);
}

}  // namespace
