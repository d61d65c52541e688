#pragma once
// The trading views' test harness: a data hub logged in to nothing, whose trade connection
// records every request the hub's builders hand over (request and window index, function,
// fields) and answers with answer tables through its own receiver registry; a quote side
// whose registry takes 4651 and 4603 answers, or a loopback quote server that keeps the
// views' quote requests and answers them from a market; scripted alerts; a fake clock for the views'
// continuations (0, 0.021, 0.1 and 1.0 seconds); and a page opener and trade delegate that
// record what the views ask of the main view.

#include "tradeviews/Node.h"
#include "tradeviews/QueryGridModel.h"

#include "trade/ETradeComm.h"

#include "quote/EComm.h"
#include "quote/EGetData.h"
#include "records/ClientInfo.h"
#include "records/Yhxxmx.h"
#include "records/localCache.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "ui/Alert.h"
#include "uikit/OperProcessDelegate.h"
#include "uikit/TradeDelegate.h"

#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteAnswers.h"
#include "quoteserver/QuoteServer.h"

#include "testsupport/TempHome.h"
#include "uitestsupport/NoBoxHoldsTheLoop.h"
#include "uitestsupport/QtTestApp.h"

#include "foundation/ResourceLocator.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <any>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tradeviewstest {

using namespace etrade;
using namespace std::chrono_literals;

// One request as the server would read it.
struct SentRequest {
    std::int16_t reqIndex = 0;
    std::int16_t objIndex = 0;
    std::string text;
    std::map<std::string, std::string> fields;

    std::string field(const std::string& key) const {
        const auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    }
    std::int32_t function() const { return std::atoi(field("FuncID").c_str()); }
};

// A trade connection that sends nothing: it keeps the packets and answers when told.
class RecordingTradeLink final : public ETradeComm {
public:
    explicit RecordingTradeLink(platform::MainLoop& mainLoop) : ETradeComm(mainLoop, "001122334455") {}

    bool AsyncSendData(const Bytes& packet, std::int32_t, std::int16_t objIndex, std::int16_t reqIndex) override {
        packets_.push_back({packet, objIndex, reqIndex});
        return true;
    }

    // The requests handed over so far, read back with the hub's packet key.
    std::vector<SentRequest> requests(const EGetData& hub) const {
        std::vector<SentRequest> out;
        for (const Packet& p : packets_) {
            SentRequest r;
            r.reqIndex = p.reqIndex;
            r.objIndex = p.objIndex;
            r.text = TradeBodyCodec::decipherRequestText(std::span(p.bytes).subspan(TradeExtendHead::kSize),
                                                         hub.packetKey());
            std::stringstream pairs(r.text);
            for (std::string pair; std::getline(pairs, pair, '&');) {
                const auto eq = pair.find('=');
                if (eq != std::string::npos) r.fields[pair.substr(0, eq)] = pair.substr(eq + 1);
            }
            out.push_back(std::move(r));
        }
        return out;
    }
    std::size_t sentCount() const { return packets_.size(); }

    // Delivers an answer to window `win` as the connection would, in a turn of the loop;
    // what the pages leave to the window system's loop after it (their boxes) runs then.
    void answer(std::int32_t win, std::int32_t reqIndex, ParseRecv parser) {
        areceiver().OnReceive(win, reqIndex, std::make_shared<ParseRecv>(std::move(parser)));
        platform::ui::test::processEvents();
    }

private:
    struct Packet {
        Bytes bytes;
        std::int16_t objIndex;
        std::int16_t reqIndex;
    };
    std::vector<Packet> packets_;
};

// A tree item as the tree would make it from a name.
inline Node treeNode(const std::string& name, std::int32_t level, std::int32_t id = -1) {
    Node node;
    node.name = name;
    node.level = level;
    node.ngnid = id;
    return node;
}

// A successful answer table with one visible column per field id, in order.
inline ParseRecv answerTable(const std::vector<std::int32_t>& fieldIds,
                             const std::vector<std::vector<std::string>>& rows, std::uint64_t session = 0) {
    ParseRecv p;
    p.bsucflag = true;
    p.sessionID = session;
    for (std::size_t i = 0; i < fieldIds.size(); ++i) {
        RecvField f;
        f.index = static_cast<std::int32_t>(i);
        f.nvisibleindex = static_cast<std::int32_t>(i);
        f.m_dwFieldId = fieldIds[i];
        f.m_bvisible = true;
        p.sFieldColstr.push_back(f);
        p.coldict[std::to_string(fieldIds[i])] = f;
    }
    p.sData = rows;
    p.nrownum = static_cast<std::int16_t>(rows.size());
    p.ncolnum = static_cast<std::int16_t>(fieldIds.size());
    p.ntotalnum = static_cast<std::int32_t>(rows.size());
    return p;
}

// A failure of the server (not a time-out).
inline ParseRecv failedAnswer(const std::string& number = "-1", const std::string& text = "失败") {
    ParseRecv p;
    p.setFailure("1", number, text);
    return p;
}

// The connection's own time-out.
inline ParseRecv timeOutAnswer() {
    ParseRecv p;
    p.setFailure("T", "-100", "接收应答超时或网络已断开");
    return p;
}

// The connection's time-out of a request that had been written, numbered as its late answer
// will be.
inline ParseRecv sentTimeOut(std::uint64_t serial = 0) {
    ParseRecv p = timeOutAnswer();
    p.bsentflag = true;
    p.requestSerial = serial;
    return p;
}

// A late answer's rows show under their headings, which the failure's own handling must not
// have cleared; the first row is of 600000.
inline void expectRowsUnderHeadings(const QueryGridModel& model, std::size_t rows) {
    EXPECT_EQ(model.rowCount(), static_cast<int>(rows));
    if (rows == 0) return;
    EXPECT_GT(model.columnCount(), 0);
    EXPECT_EQ(model.cellText(0, 0), QStringLiteral("600000"));
}

// Runs `whileOpen` once, inside the next box shown, as the box's own event loop would run a
// late answer that comes while the box waits for its click; then answers it. With
// `ownLoops`, every box runs a nested event loop while it is open, as the screen's does
// (`whileOpen` in the first one's): what is posted meanwhile, deletions included, is delivered
// there, with the caller of the box still on the stack.
class WhileTheBoxIsOpen final : public platform::ui::AlertSink {
public:
    explicit WhileTheBoxIsOpen(std::function<void()> whileOpen, bool ownLoops = false)
        : previous_(platform::ui::Alert::sink()), whileOpen_(std::move(whileOpen)), ownLoops_(ownLoops) {
        platform::ui::Alert::setSink(this);
    }
    ~WhileTheBoxIsOpen() override { platform::ui::Alert::setSink(previous_); }
    WhileTheBoxIsOpen(const WhileTheBoxIsOpen&) = delete;
    WhileTheBoxIsOpen& operator=(const WhileTheBoxIsOpen&) = delete;

    platform::ui::AlertAnswer answer(const QString&, const QString& text, bool) override {
        shown.push_back(text);
        auto run = std::exchange(whileOpen_, nullptr);
        if (!ownLoops_) {
            if (run) run();
            return platform::ui::AlertAnswer::Ok;
        }
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&loop, &run] {
            if (run) run();
            // The box closes on a later turn, after what `run` posted.
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
        loop.exec();
        return platform::ui::AlertAnswer::Ok;
    }
    std::vector<QString> shown;

private:
    platform::ui::AlertSink* previous_;
    std::function<void()> whileOpen_;
    bool ownLoops_;
};

// Delivers quote answers to the views registered with the quote connection's registry.
class FakeQuoteHub {
public:
    explicit FakeQuoteHub(EComm& comm) : comm_(comm) {}
    static constexpr std::int32_t kCombined = 4651;
    static constexpr std::int32_t kFiveLevels = 4603;

    void answer4651(std::int32_t win, std::int32_t reqIndex, const std::vector<quoteserver::SnapshotValues>& rows) {
        deliver(win, kCombined, reqIndex,
                quoteserver::extendedAnswer(rows, 0xFFFFFFFFu, 0xFFFFFFFFu, static_cast<std::int32_t>(rows.size())));
    }
    void answer4603(std::int32_t win, std::int32_t reqIndex, const std::vector<quoteserver::SnapshotValues>& rows) {
        deliver(win, kFiveLevels, reqIndex, quoteserver::shortCombAnswer(rows));
    }
    // No answer (time-out or a lost link).
    void fail(std::int32_t win, std::int32_t reqIndex) {
        HqResultData r;
        comm_.areceiver().OnReceive(win, reqIndex, 0, r);
    }

private:
    void deliver(std::int32_t win, std::int32_t funcCode, std::int32_t reqIndex, const Bytes& body) {
        HqResultData r;
        r.resultStat = 1;
        r.resultData.assign(16, 0);
        r.resultData.insert(r.resultData.end(), body.begin(), body.end());
        r.receiveLen = static_cast<std::int32_t>(r.resultData.size());
        comm_.areceiver().OnReceive(win, funcCode, reqIndex, r);
    }
    EComm& comm_;
};

// What the views asked of the main view, one line per call ("getTradeProcess 6102 6 1 ''").
class RecordingMainView final : public OperProcessDelegate, public TradeDelegate {
public:
    struct TradeCall {
        std::string code;
        std::int32_t setcode, typeID, pareOne, paraTwo;
        std::string pareThree;
    };
    std::vector<TradeCall> tradeCalls;
    std::vector<TradeCall> hqCalls;
    std::vector<std::string> delegateCalls;

    void getTradeProcess(const std::string& code, std::int32_t setcode, std::int32_t typeID, std::int32_t pareOne,
                         std::int32_t paraTwo, const std::any& pareThree) override {
        const auto* text = std::any_cast<std::string>(&pareThree);
        tradeCalls.push_back({code, setcode, typeID, pareOne, paraTwo, text ? *text : std::string()});
    }
    void getHQProcess(const std::string& code, std::int32_t setcode, std::int32_t typeID, std::int32_t pareOne,
                      std::int32_t paraTwo) override {
        hqCalls.push_back({code, setcode, typeID, pareOne, paraTwo, {}});
        if (showsQuotePage) showsQuotePage();
    }
    // What showing the asked-for quote page does besides (the main view gives that page the keys).
    std::function<void()> showsQuotePage;
    void getKeyBoardEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    std::vector<int> keys;  // the keys that reached the main view
    void minButtonClick() override { delegateCalls.push_back("minButtonClick"); }
    void closeButtonClick() override { delegateCalls.push_back("closeButtonClick"); }
    void lockButtonClick() override { delegateCalls.push_back("lockButtonClick"); }
    void unlockButtonClick() override { delegateCalls.push_back("unlockButtonClick"); }
};

// A hub as after a login of the demo account on a link that records, with the quote side
// unconnected, on a fake clock, with alerts answered from a script.
class TradeViewsHarness {
public:
    static constexpr std::uint64_t kSession = 77;

    TradeViewsHarness() : link(fake.loop()), comm(fake.loop()), quotes(comm) {
        platform::ui::test::app();
        home.useXdgFolders();
        platform::ResourceLocator::setRoot(ETRADE_TEST_DATA_DIR);
        hub = std::make_unique<EGetData>(&comm, &link, fake.loop());
        hub->InitClientInfo();
        hub->inputSave.branchId = "1";
        hub->inputSave.accout = "10000001";
        hub->inputSave.accoutType = 8;
        hub->inputSave.sessionID = kSession;
        hub->clientinfos->m_zjzh = "10000001";
        hub->clientinfos->caches->initWithtoken("10000001");
        // The login makes the account's cache folder.
        std::filesystem::create_directories(localCache::accountFolder(hub->clientinfos->caches->m_qsjc()));
        hub->refreshTime = 5;
        hub->tradeLoginFlag = true;
        link.tradeLoginFlag = 1;
        link.sessionID = kSession;
    }
    ~TradeViewsHarness() {
        platform::ui::test::expectNoBoxHeldTheLoop(alerts);
        platform::ResourceLocator::setRoot({});
    }
    TradeViewsHarness(const TradeViewsHarness&) = delete;
    TradeViewsHarness& operator=(const TradeViewsHarness&) = delete;

    void setCredit(bool credit) { hub->clientinfos->m_bxyjyflag = credit; }
    // One bank linked to the fund account, as the bank page lists it.
    void linkOneBank() {
        Yhxxmx bank;
        bank.yhdm = "0102";
        bank.yhmc = "工商银行";
        bank.yhzh = "6222000011112222";
        bank.zjzh = "10000001";
        hub->clientinfos->yhxxs->yhmxs = {bank};
    }
    // Puts a loopback quote server behind the quote connection instead: the views' quote
    // requests reach it and are kept (quoteRequests()), and it answers 4651, 4603 and the
    // rest from `market`. Its answers arrive while the test runs the loop (runQuotesUntil).
    void serveQuotes(std::shared_ptr<quoteserver::MarketData> market) {
        quoteServer = std::make_unique<quoteserver::QuoteServer>();
        quoteserver::MarketService(std::move(market)).install(*quoteServer);
        quoteServer->keepRequests();
        TradeSite site;
        site.ip = "127.0.0.1";
        site.nport = quoteServer->start();
        hub->clientinfos->localhqsites->tradesites = {site};
    }
    std::vector<quoteserver::QuoteRequest> quoteRequests() const {
        return quoteServer ? quoteServer->requests() : std::vector<quoteserver::QuoteRequest>{};
    }
    // Runs the loop (socket work included, the fake clock standing) until `done` holds.
    bool runQuotesUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s) {
        return fake.loop().runUntil(done, bound);
    }
    std::vector<SentRequest> requests() const { return link.requests(*hub); }
    // Those of one index.
    std::vector<SentRequest> requests(std::int16_t reqIndex) const {
        std::vector<SentRequest> out;
        for (const SentRequest& r : requests())
            if (r.reqIndex == reqIndex) out.push_back(r);
        return out;
    }
    // Moves the fake clock on and runs what is due.
    void advance(std::chrono::milliseconds by) { fake.advance(by); }

    platform::test::TempHome home;
    platform::ui::test::FakeMainLoop fake;
    platform::ui::ScriptedAlertSink alerts;
    RecordingTradeLink link;
    EComm comm;
    FakeQuoteHub quotes;
    std::unique_ptr<EGetData> hub;
    std::unique_ptr<quoteserver::QuoteServer> quoteServer;
};

}  // namespace tradeviewstest
