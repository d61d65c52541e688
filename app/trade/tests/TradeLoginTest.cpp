// The data hub's trade session against loopback servers: every fixed request body as the
// server deciphers it, the login and holder answers taken into the client state, the
// heartbeat, the relogin answer and the logout.
#include "TradeSessionFixture.h"

#include "quote/RequestCodes.h"

#include "tradewire/TradeBodyCodec.h"

namespace tradetest {
namespace {

using tradeserver::BrokerSimulator;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The start that most of the expected bodies share. Bodies are compared as whole strings, so the
// order of the fields here matters as much as their values.
const std::string kPrefix = "FUNCTYPE=0&BranchID=1&MAC=001122334455&F120=10000001&F134=135790&F125=8&F121=10000001&";

// The bodies are sent to a plain server that answers every request with a success.
class TradeCallsTest : public TradeSessionTest {
protected:
    // The state a login would leave is set by hand here, because the plain server sends no login
    // or holder tables. The site needs the port that start returns, and it must be set before
    // connect. The tests may send only once m_bconokflag is up.
    void SetUp() override {
        TradeSessionTest::SetUp();
        plain.setDefaultHandler(tradeserver::answerText(message("0", "0", "ok")));
        setSites({plain.start(0)}, 0);
        view.autoContinue = false;
        typeLogin();
        hub->inputSave.gddm = "A123456789";
        hub->inputSave.wtfs = "7";
        hub->clientinfos->m_zjzh = "10000001";
        comm.tradeLoginFlag = 1;
        ASSERT_EQ(comm.connect(1, 1, 0), 1);
        ASSERT_TRUE(runUntil([&] { return comm.m_bconokflag; }));
    }
    // The request the call sent, as the server deciphered it; nothing when none went out.
    std::optional<TradeRequest> call(std::int16_t index) {
        // The count is taken before sending, so a request left from an earlier call is not
        // mistaken for this one. The wait also covers the answer, so that the next call does not
        // start while this one is still receiving. A call that sends nothing is recognised by the
        // 300 ms running out.
        const std::size_t before = plain.requestCount();
        hub->sendTradeQueryData(index, static_cast<std::int16_t>(view.win), 77);
        if (!runUntil([&] { return plain.requestCount() > before && !comm.brecving(); }, 300ms)) return std::nullopt;
        return plain.requests().back();
    }

    tradeserver::TradeServer plain;
};

TEST_F(TradeCallsTest, FixedCallBodies) {
    // These two values come back in the body of index 125, as F298=880001 and F158=dbpass.
    hub->saveDate.DBPHZ_dfkhh = "880001";
    ASSERT_TRUE(hub->EncryptDBPHZmm("dbpass"));
    struct Case {
        std::int16_t index;
        std::string text;
    };
    // The comma at the end belongs to the value, so the body of index 128 ends in ",&".
    const std::string risk = "SDX.CHECK_RISK_ACCOUNT,SDX.CHECK_EFT_CERT,SDX.CHECK_RISK_PRODUCTCODE,"
                             "SDX.CHECK_AUTO_EVALUATION,";
    // The index is the client's own number for a request and FuncID the one in the body. They are
    // not one to one: 73 and 111 both send FuncID 2200, and 2 and 125 both send 1122 with
    // different fields. Index 3 puts the holder account in F123 ahead of FuncID and names F125
    // twice, while 125 leaves F125 out, so neither can use kPrefix.
    const Case cases[] = {
        {0, kPrefix + "FuncID=0&F110=0&"},
        {2, kPrefix + "FuncID=1122&F110=0&"},
        {3,
         "FUNCTYPE=0&BranchID=1&MAC=001122334455&F120=10000001&F134=135790&F125=8&F123=A123456789&"
         "FuncID=908&F110=0&F125=8&F121=10000001&"},
        {6, kPrefix + "FuncID=1114&F110=0&"},
        {17, kPrefix + "FuncID=2106&F110=0&"},
        {28, kPrefix + "FuncID=2118&F113=0&"},
        {50, kPrefix + "FuncID=504&F110=7&"},
        {73, kPrefix + "FuncID=2200&F110=0&"},
        {111, kPrefix + "FuncID=2200&F110=0&"},
        {101, kPrefix + "FuncID=140&F234=6&F1217=TYZH&"},
        {125,
         "FUNCTYPE=0&BranchID=1&MAC=001122334455&F120=10000001&F134=135790&F121=10000001&"
         "FuncID=1122&F110=7&F113=1&F298=880001&F158=dbpass&"},
        {128, kPrefix + "FuncID=322&F362=MAC.Page.Login&F110=7&F1217=" + risk + "&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const auto request = call(c.index);
        ASSERT_TRUE(request);
        // The comparison by pairs comes first because its failure output is easier to read field
        // by field. The comparison of the text then also covers the separators.
        EXPECT_EQ(BrokerSimulator::pairs(request->text), BrokerSimulator::pairs(c.text));
        EXPECT_EQ(request->text, c.text);
        // Indexes that share a body can be told apart only by the request head, so index and
        // window are checked there. The session number 77 is the argument given in call, not one
        // the hub holds.
        EXPECT_EQ(request->reqIndex(), c.index);
        EXPECT_EQ(request->winIndex(), view.win);
        EXPECT_EQ(request->fields.sessionID, 77u);
        EXPECT_EQ(request->path(), "/trade.dll");
    }
    // These indexes have no request. Each one waits out the full 300 ms, so the loop takes about
    // 1.2 seconds.
    for (std::int16_t none : {4, 5, 99, 200}) EXPECT_FALSE(call(none)) << none;
}

TEST_F(TradeCallsTest, LoginBodiesWithAndWithoutTheAuthenticationPassword) {
    // The machine record is asked of the hub instead of being written out, so the test does not
    // depend on its content.
    const std::string record = hub->GetMachinInfo();
    // F1300 stands in the body twice, with two different values, so a map keyed by field would
    // lose one of them.
    const std::string login = kPrefix + "F123=10000001&FuncID=100&F1206=39&F1292=" + record + "&F1300=1.0&F1300=3.10&";
    auto request = call(EGetData::kLoginIndex);
    ASSERT_TRUE(request);
    EXPECT_EQ(BrokerSimulator::pairs(request->text), BrokerSimulator::pairs(login));
    EXPECT_EQ(request->text, login);

    // With an authentication type and password, F1210 and F1211 are added at the end and the rest
    // of the body stays the same. The first request above shows that both are left out otherwise.
    hub->inputSave.authtype = 2;
    ASSERT_TRUE(hub->EncryptauthPass("123456"));
    request = call(EGetData::kLoginIndex);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->text, login + "F1210=2&F1211=123456&");
    // What the relogin will need is remembered.
    EXPECT_EQ(hub->inputSave.strreloginaccout, "10000001");
    EXPECT_EQ(hub->inputSave.strreloginbranchId, "1");
    EXPECT_EQ(hub->inputSave.nreloginaccoutType, 8);

    // Both texts of the configuration's mac record, when both are given.
    hub->clientinfos->qsconfigs->jyconfigs->front().assversion_mac = "20";
    // With "20" set, the second F1300 changes from 3.10 to 4.20 while the first stays 1.0.
    request = call(EGetData::kLoginIndex);
    ASSERT_TRUE(request);
    EXPECT_NE(request->text.find("&F1300=1.0&F1300=4.20&"), std::string::npos) << request->text;
}

TEST_F(TradeCallsTest, ReloginPacketAndKeyReply) {
    hub->inputSave.authtype = 2;
    ASSERT_TRUE(hub->EncryptauthPass("123456"));
    // A normal login has to go out first, since sending it stores the account, branch and account
    // type that the relogin uses.
    ASSERT_TRUE(call(EGetData::kLoginIndex));
    hub->EncryptReloginSession("tok-1");
    // The typed account is changed after the login. The packet must still carry 10000001 in F120
    // and F123, which shows that it is built from the remembered values.
    hub->inputSave.accout = "changed";
    comm.sessionID = 4242;
    comm.setLoginwindindex(9);
    Bytes packet;
    // This only fills the packet and sends nothing, which is why the server has counted just two
    // requests at the end of the test: the login and the key reply.
    hub->genReloginData(packet);
    // The test has to stop here on a short packet, because taking the subspan behind the head
    // would otherwise run past its end.
    ASSERT_GT(packet.size(), TradeExtendHead::kSize);
    const TradeExtendHead::Fields head = TradeExtendHead::read(packet);
    EXPECT_EQ(head.sessionID, 4242u);
    // One transkey holds both the request index and the window index, and each is read back from
    // it separately.
    EXPECT_EQ(TradeExtendHead::requestIndex(head.transkey), 1);
    EXPECT_EQ(TradeExtendHead::windowIndex(head.transkey), 9);
    const std::string text =
        TradeBodyCodec::decipherRequestText(std::span(packet).subspan(TradeExtendHead::kSize), hub->packetKey());
    // Compared with the login body, MAC follows F120, F121 is missing and F1300 appears once. The
    // token stored above goes out as F1248, followed by F1214=1.
    EXPECT_EQ(text,
              "FUNCTYPE=0&BranchID=1&F120=10000001&MAC=001122334455&F134=135790&F125=8&F123=10000001&"
              "FuncID=100&F1206=39&F1292=" +
                  hub->GetMachinInfo() + "&F1300=1.0&F1210=2&F1211=123456&F1248=tok-1&F1214=1&");

    hub->sendTradeWTData(EGetData::kKeyShakeIndex, static_cast<std::int16_t>(view.win), 0, "ABC%2B");
    ASSERT_TRUE(runUntil([&] { return plain.requestCount() == 2 && !comm.brecving(); }));
    // The text is passed on as given: "%2B" is neither decoded nor escaped a second time.
    EXPECT_EQ(plain.requests().back().text, "skey=ABC%2B&");
    EXPECT_EQ(plain.requests().back().path(), "/Session.dll?CMD=sslshake");
}

TEST_F(TradeCallsTest, WhileANewLoginIsNeededOnlyTheHandshakeGoesOut) {
    comm.bneedreloginflag = true;
    // The connection is up and the login flag is set, so it is bneedreloginflag that holds these
    // requests back, the login itself (1) included.
    for (std::int16_t index : {0, 1, 2, 3, 125}) EXPECT_FALSE(call(index)) << index;
    const auto touch = call(EGetData::kKeyTouchIndex);
    ASSERT_TRUE(touch);
    // The first handshake request is a bare head without a body.
    EXPECT_EQ(touch->packet.size(), TradeExtendHead::kSize);
    hub->sendTradeWTData(EGetData::kKeyShakeIndex, static_cast<std::int16_t>(view.win), 0, "k");
    // Two requests in all, the touch and the shake, so none of the five refused calls reached the
    // server late.
    ASSERT_TRUE(runUntil([&] { return plain.requestCount() == 2; }));
}

// --- login and holder answers, as tables ---

std::shared_ptr<ParseRecv> table(const std::vector<std::int32_t>& fields, std::vector<std::vector<std::string>> rows) {
    // Builds a parsed answer without a server. A column's index is its place in the row: for {120,
    // 281}, F120 has index 0 and F281 index 1. Every column is entered both in the ordered list
    // and under its number as text. The answer starts as a success, and tests of failures clear
    // bsucflag themselves. Each row must give its texts in the order of the fields.
    auto p = std::make_shared<ParseRecv>();
    p->bsucflag = true;
    for (std::int32_t id : fields) {
        RecvField f;
        f.index = static_cast<std::int32_t>(p->sFieldColstr.size());
        f.m_dwFieldId = id;
        p->sFieldColstr.push_back(f);
        p->coldict[std::to_string(id)] = f;
    }
    p->sData = std::move(rows);
    return p;
}

// --- the session against the broker ---

class TradeLoginTest : public TradeSessionTest {
protected:
    void SetUp() override {
        TradeSessionTest::SetUp();
        startServers(1);
    }
    // Heartbeats are recognised by request index 0, so a test that counts them must not send index
    // 0 itself.
    std::size_t heartbeats() const {
        std::size_t n = 0;
        for (const auto& r : servers[0]->requests()) n += r.reqIndex() == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(TradeLoginTest, LoginAndHoldersReachTheClientState) {
    login();
    const ClientInfo& ci = *hub->clientinfos;
    EXPECT_TRUE(hub->tradeLoginFlag);
    EXPECT_EQ(comm.tradeLoginFlag, 1);
    EXPECT_NE(broker.lastSession(), 0u);
    // The broker's session number has to arrive in both places, the hub's saved input and the
    // connection.
    EXPECT_EQ(hub->inputSave.sessionID, broker.lastSession());
    EXPECT_EQ(comm.sessionID, broker.lastSession());
    EXPECT_EQ(ci.m_username, "张三");
    EXPECT_EQ(ci.m_zjzh, "10000001");
    EXPECT_EQ(hub->inputSave.branchId, "12");  // broker 7 names the branch
    EXPECT_EQ(hub->inputSave.qorbranchid, 12);
    EXPECT_EQ(ci.m_QorRealBranchID, 12);
    EXPECT_EQ(hub->inputSave.wtfs, "7");
    EXPECT_EQ(ci.m_strQorWtfs, "7");
    EXPECT_FALSE(hub->GetReloginSessionString().empty());
    EXPECT_FALSE(ci.m_realzjzh);
    ASSERT_EQ(ci.gdinfos->gddms.size(), 2u);  // the order type 255 row is left out
    EXPECT_EQ(ci.gdinfos->gddms[0].gddm, "A123456789");
    EXPECT_EQ(ci.gdinfos->gddms[1].xwdm, "S2");
    // The first holder row sets the account type and holder account in force, and the request
    // below then carries F125=1.
    EXPECT_EQ(hub->inputSave.accoutType, 1);
    EXPECT_EQ(hub->inputSave.gddm, "A123456789");
    EXPECT_TRUE(hub->heartbeatRunning());

    // A holder request under the session, with the holder account now in force.
    const std::size_t before = servers[0]->requestCount();
    hub->sendTradeQueryData(EGetData::kHolderIndex, static_cast<std::int16_t>(view.win), hub->inputSave.sessionID);
    ASSERT_TRUE(runUntil([&] { return view.got.size() == 3; }));
    EXPECT_TRUE(view.got[2].second->bsucflag);
    EXPECT_NE(servers[0]->requests()[before].text.find("&F134=135790&F125=1&"), std::string::npos);
}

TEST_F(TradeLoginTest, AWrongPasswordFailsTheLogin) {
    typeLogin("000000");
    ASSERT_EQ(comm.connect(1, 1, 0), 1);
    view.autoContinue = true;
    handshake->StartSSLShake();
    ASSERT_TRUE(runUntil([&] { return !view.got.empty(); }));
    EXPECT_FALSE(view.loggedIn);
    EXPECT_FALSE(hub->tradeLoginFlag);
    // The view gets the broker's own message, which says that the account or password is wrong.
    EXPECT_EQ(view.got[0].second->psErrorData, "账号或密码错误");
}

// Heartbeats go every 30 seconds, and to a link quiet for 10 (which tells a dead link in
// time), only while logged in.
TEST_F(TradeLoginTest, HeartbeatsGoOnlyWhileLoggedIn) {
    login();
    ASSERT_EQ(heartbeats(), 0u);
    // Nine seconds is just short of the ten of a quiet link. Settling gives a heartbeat sent too
    // early the time to reach the server and be counted.
    advance(9s);
    settle(50ms);
    EXPECT_EQ(heartbeats(), 0u);
    // This makes ten quiet seconds (9 + 1), so the first heartbeat is due.
    advance(1s);
    ASSERT_TRUE(waitRequests(*servers[0], 3));
    // The answer has to be in before the clock moves on, so that the next step starts from an idle
    // connection.
    ASSERT_TRUE(runUntil([&] { return !comm.brecving(); }));
    const TradeRequest beat = servers[0]->requests().back();
    EXPECT_EQ(beat.reqIndex(), 0);
    EXPECT_EQ(beat.winIndex(), 0);
    EXPECT_EQ(beat.fields.sessionID, broker.lastSession());
    // "FuncID=0&F110=0&" has 16 characters. On a shorter body the subtraction would wrap round and
    // substr would throw.
    EXPECT_EQ(beat.text.substr(beat.text.size() - 16), "FuncID=0&F110=0&");
    // At 30 seconds the round's heartbeat and the quiet link's are one.
    advance(20s);
    ASSERT_TRUE(waitRequests(*servers[0], 4));
    ASSERT_TRUE(runUntil([&] { return !comm.brecving(); }));
    // The clock has reached 30 seconds (10 + 20), where both reasons for a heartbeat fall
    // together, yet the count goes from 1 to 2 and not to 3.
    EXPECT_EQ(heartbeats(), 2u);

    // The timer runs on without a login, but sends nothing.
    hub->tradeLoginFlag = false;
    advance(30s);
    settle(50ms);
    EXPECT_EQ(heartbeats(), 2u);
    // The flag is set again so that the logout starts from a logged-in state. Unlike clearing the
    // flag, the logout stops the timer itself.
    hub->tradeLoginFlag = true;
    hub->logoutTrade();
    EXPECT_FALSE(hub->heartbeatRunning());
    advance(30s);
    settle(50ms);
    EXPECT_EQ(heartbeats(), 2u);
}

TEST_F(TradeLoginTest, LogoutClearsTheSession) {
    login();
    // The optional passwords and accounts are filled in first, since finding them empty after the
    // logout would otherwise prove nothing.
    hub->inputSave.authtype = 1;
    ASSERT_TRUE(hub->EncryptauthPass("4321"));
    ASSERT_TRUE(hub->EncryptDBPHZmm("dbpass"));
    hub->saveDate.DBPHZ_dfkhh = "880001";
    hub->inputSave.dbphz_mm = "typed";
    // Holding the old state keeps its memory in use, so the new state cannot get the same address
    // and the comparison of pointers below is reliable.
    const auto oldState = hub->clientinfos;
    const std::uint64_t hash = hub->m_jymmhash;
    ASSERT_EQ(servers[0]->openConnections(), 1);
    hub->logoutTrade();
    // The protocol has no log-out request: the server learns of it by the connection closing.
    EXPECT_TRUE(runUntil([&] { return servers[0]->openConnections() == 0; }));
    EXPECT_FALSE(hub->tradeLoginFlag);
    EXPECT_EQ(comm.tradeLoginFlag, 0);
    EXPECT_TRUE(comm.m_blogout);
    EXPECT_EQ(comm.sessionID, 0u);
    EXPECT_EQ(hub->inputSave.sessionID, 0u);
    EXPECT_TRUE(hub->inputSave.accout.empty());
    EXPECT_TRUE(hub->inputSave.branchId.empty());
    EXPECT_TRUE(hub->inputSave.gddm.empty());
    EXPECT_FALSE(hub->inputSave.password);
    EXPECT_FALSE(hub->inputSave.authpassword);
    EXPECT_TRUE(hub->GetJymmString().empty());
    EXPECT_TRUE(hub->GetauthpassString().empty());
    EXPECT_TRUE(hub->GetReloginSessionString().empty());
    EXPECT_FALSE(hub->saveDate.DBPHZ_dfmm);
    EXPECT_TRUE(hub->saveDate.DBPHZ_dfkhh.empty());
    EXPECT_TRUE(hub->inputSave.dbphz_mm.empty());
    // The hash would still tell the old password from any other, so it goes too.
    EXPECT_NE(hash, 0u);
    EXPECT_EQ(hub->m_jymmhash, 0u);
    EXPECT_TRUE(hub->IsRightJymm("135790"));
    ASSERT_TRUE(hub->clientinfos);
    // The logout replaces the client state with a new object instead of clearing the old one, so
    // whoever still holds the old pointer sees the old data.
    EXPECT_NE(hub->clientinfos, oldState);
    EXPECT_TRUE(hub->clientinfos->m_username.empty());
    EXPECT_FALSE(hub->clientinfos->m_bonlyinithqinfo);

    // When the program is exiting, the logout drops the client state and creates no new one, so
    // the pointer is null afterwards.
    hub->bexitsysflag = true;
    hub->logoutTrade();
    EXPECT_FALSE(hub->clientinfos);
}

// The broker keeps a changed password while it runs: the next log-in refuses the old one
// and takes the new one.
TEST_F(TradeLoginTest, AChangedPasswordIsTheOneTheNextLoginTakes) {
    login();
    constexpr std::int16_t kChange = jyreq::kTradePasswordChange;
    const std::size_t before = view.got.size();
    ASSERT_TRUE(hub->sendTradePasswordData(kChange, static_cast<std::int16_t>(view.win), hub->inputSave.sessionID,
                                           "135790", "246802"));
    ASSERT_TRUE(runUntil([&] { return view.got.size() > before; }));
    EXPECT_EQ(view.got.back().first, kChange);
    EXPECT_TRUE(view.got.back().second->bsucflag) << view.got.back().second->psErrorData;
    // The old password comes first: its refusal shows that the change took effect, and the new one
    // must then work after a failed attempt.
    for (const auto& [typed, accepted] : {std::pair{"135790", false}, std::pair{"246802", true}}) {
        SCOPED_TRACE(typed);
        // The logout comes before typeLogin because it empties the typed account and password. It
        // also sets m_blogout, which is cleared again below before connecting. The view's records
        // are reset so that got[0] is the answer to this login.
        hub->logoutTrade();
        setSites(ports, 0);
        view.got.clear();
        view.outcomes.clear();
        view.loggedIn = view.holdersRead = false;
        typeLogin(typed);
        comm.m_blogout = false;
        ASSERT_EQ(comm.connect(1, 1, hub->nyybsHT), 1);
        handshake->StartSSLShake();
        ASSERT_TRUE(runUntil([&] { return !view.got.empty(); }));
        EXPECT_EQ(view.loggedIn, accepted);
        EXPECT_EQ(view.got[0].second->psErrorData, accepted ? "" : "账号或密码错误");
    }
}

TEST_F(TradeLoginTest, ReloginAnswerWithAndWithoutTheTip) {
    login();
    struct Case {
        bool success;
        bool tip;
        std::vector<std::string> alerts;
    };
    const Case cases[] = {
        {true, true, {"交易断线重连成功,请继续操作！"}},
        {true, false, {}},
        {false, true, {"交易断线重连后登录失败!"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        alerts.clear();
        comm.btipreloginflag = c.tip;
        // The flag starts as the opposite of what is expected afterwards, so both directions show
        // a real change: a success turns true into false, a failure false into true.
        comm.bneedreloginflag = c.success;
        auto answer = table({1248}, {{"tok-new"}});
        answer->bsucflag = c.success;
        answer->sessionID = 9001;
        EXPECT_EQ(hub->getReloginInfo(answer.get()), c.success);
        EXPECT_EQ(alerts, c.alerts);
        // The tip flag is used up by one answer, whether or not the relogin succeeded, so the
        // message is not repeated.
        EXPECT_FALSE(comm.btipreloginflag);
        EXPECT_EQ(comm.bneedreloginflag, !c.success);
        if (c.success) {
            EXPECT_EQ(hub->GetReloginSessionString(), "tok-new");
            EXPECT_EQ(comm.tradeLoginFlag, 1);
            // The answer's session number 9001 is taken over only in the case with the tip.
            // Without it the hub keeps the number it had.
            EXPECT_EQ(hub->inputSave.sessionID == 9001u, c.tip);
        }
        // Puts the broker's number back. Otherwise the 9001 of the first case would still be there
        // in the second, which expects it not to be taken.
        hub->SetSessionID(broker.lastSession());
    }
    EXPECT_FALSE(hub->getReloginInfo(nullptr));
}

// Whoever installs a presenter for successes tells the relogin's success; its failure stays
// an alert.
TEST_F(TradeLoginTest, AReloginSuccessGoesToTheInformPresenter) {
    login();
    std::vector<std::string> informed;
    // The presenter refers to the local vector informed, so it has to be removed before the test
    // returns. The last line does that.
    hub->setInformPresenter([&](const std::string&, const std::string& text) { informed.push_back(text); });
    for (const bool success : {true, false}) {
        alerts.clear();
        informed.clear();
        comm.btipreloginflag = true;
        auto answer = table({1248}, {{"tok-new"}});
        answer->bsucflag = success;
        EXPECT_EQ(hub->getReloginInfo(answer.get()), success);
        EXPECT_EQ(informed,
                  success ? std::vector<std::string>{"交易断线重连成功,请继续操作！"} : std::vector<std::string>{});
        EXPECT_EQ(alerts, success ? std::vector<std::string>{} : std::vector<std::string>{"交易断线重连后登录失败!"});
    }
    hub->setInformPresenter({});
}

// These tests hand tables and packets straight to the hub's reading methods, so they start no
// server.
class TradeAnswerTest : public TradeSessionTest {};

TEST_F(TradeAnswerTest, FundAccountByCreditFlagAndAccountType) {
    struct Case {
        std::string credit;
        std::int16_t type;
        std::string zjzh;
        std::string accout;
    };
    // F281 is the credit flag. Only a credit answer with account type 1 replaces the typed account
    // by F120. Types 3 and 8 keep the typed one, and so does an answer without the flag.
    const Case cases[] = {
        {"1", 3, "typed", "typed"},
        {"1", 8, "typed", "typed"},
        {"1", 1, "F120", "F120"},
        {"0", 1, "typed", "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.credit + "/" + std::to_string(c.type));
        // The call may overwrite the account, as the third case does, so every case sets it anew.
        hub->inputSave.accout = "typed";
        hub->inputSave.accoutType = c.type;
        EXPECT_TRUE(hub->getKHJYInfo(table({120, 281}, {{"F120", c.credit}}).get()));
        EXPECT_EQ(hub->clientinfos->m_zjzh, c.zjzh);
        EXPECT_EQ(hub->inputSave.accout, c.accout);
        EXPECT_EQ(hub->clientinfos->m_bxyjyflag, c.credit == "1");
    }
    // Without F120, field 0 names the account.
    hub->inputSave.accoutType = 1;
    EXPECT_TRUE(hub->getKHJYInfo(table({0, 281}, {{"F0", "1"}}).get()));
    EXPECT_EQ(hub->clientinfos->m_zjzh, "F0");
}

TEST_F(TradeAnswerTest, FurtherFundAccountsAndFlags) {
    hub->inputSave.accout = "A";
    // The rows after the first name further fund accounts, here B and C. F580 is "0" in the first
    // row, which sets m_bgpflag.
    EXPECT_TRUE(hub->getKHJYInfo(table({120, 580}, {{"A", "0"}, {"B", ""}, {"C", ""}}).get()));
    EXPECT_EQ(hub->clientinfos->m_realzjzh, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(hub->clientinfos->m_nRealZjzhNum, 2);
    EXPECT_TRUE(hub->clientinfos->m_bgpflag);
    // The account in use comes up again in the third row. The list then holds just A, and the B
    // read before it is not kept.
    EXPECT_TRUE(hub->getKHJYInfo(table({120, 580}, {{"A", "1"}, {"B", ""}, {"A", ""}}).get()));
    EXPECT_EQ(hub->clientinfos->m_realzjzh, (std::vector<std::string>{"A"}));
    EXPECT_FALSE(hub->clientinfos->m_bgpflag);  // a Hong Kong account
    EXPECT_FALSE(hub->clientinfos->m_bKfsjjflag);
    // A single row names no further account, so the list from the call before is removed, not left
    // as it was.
    EXPECT_TRUE(hub->getKHJYInfo(table({120}, {{"A"}}).get()));
    EXPECT_FALSE(hub->clientinfos->m_realzjzh);

    auto failed = table({120}, {{"A"}});
    failed->bsucflag = false;
    // Set to true so that the failed answer can be seen to clear it: a refused login also ends the
    // logged-in state.
    hub->tradeLoginFlag = true;
    EXPECT_FALSE(hub->getKHJYInfo(failed.get()));
    EXPECT_FALSE(hub->tradeLoginFlag);
    EXPECT_FALSE(hub->getKHJYInfo(nullptr));
}

TEST_F(TradeAnswerTest, HolderRows) {
    hub->clientinfos->m_nQsbs = 32;
    hub->clientinfos->m_realzjzh = std::vector<std::string>{"Z1", "Z2"};
    const std::vector<std::int32_t> fields = {123, 124, 125, 121, 173, 1217};
    // G2 and G4 have the same values except for F1217, so it is the text there, meaning credit,
    // that leaves G2 out. G3 goes because of type 255. G4 stays, and its fund account "0" is
    // stored as empty text.
    EXPECT_TRUE(hub->getGDCXInfo(table(fields,
                                       {{"G1", "n", "1", "Z2", "S", ""},
                                        {"G2", "n", "0", "0", "S", "信用"},
                                        {"G3", "n", "255", "Z1", "S", ""},
                                        {"G4", "n", "0", "0", "S", ""}})
                                     .get()));
    const auto& list = hub->clientinfos->gdinfos->gddms;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].gddm, "G1");
    EXPECT_EQ(list[1].gddm, "G4");
    EXPECT_EQ(list[1].zjzh, "");
    // G1 belongs to Z2, at index 1 of m_realzjzh, but the rows after it bring the index back to 0.
    EXPECT_EQ(hub->clientinfos->m_nrealIndex, 0);  // the last row decides
    // The holder account in force is the first one kept, G1 with type 1, even though the index
    // follows the last row.
    EXPECT_EQ(hub->inputSave.gddm, "G1");
    EXPECT_EQ(hub->inputSave.accoutType, 1);

    // No rows: success, the list stays.
    EXPECT_TRUE(hub->getGDCXInfo(table(fields, {}).get()));
    EXPECT_EQ(hub->clientinfos->gdinfos->gddms.size(), 2u);
    EXPECT_FALSE(hub->getGDCXInfo(nullptr));
}

TEST_F(TradeAnswerTest, AnswerPacketsAsText) {
    struct Case {
        TradeBodyCodec::Compression compression;
        bool encrypt;
    };
    for (const Case c :
         {Case{TradeBodyCodec::Compression::None, false}, Case{TradeBodyCodec::Compression::None, true},
          Case{TradeBodyCodec::Compression::Zlib, false}, Case{TradeBodyCodec::Compression::Zlib, true}}) {
        tradeserver::AnswerOptions o;
        o.compression = c.compression;
        o.encrypt = c.encrypt;
        o.sessionID = 55;
        const std::string text = message("0", "0", "成交");
        const Bytes answer = tradeserver::TradeAnswers::answer(0x00010002, text, o, hub->packetKey());
        const std::string all(answer.begin(), answer.end());
        // The built answer begins with HTTP headers, while dealTheData takes only the packet. The
        // packet starts 4 characters after the position of "\r\n\r\n", the length of that
        // separator.
        const Bytes packet(answer.begin() + static_cast<std::ptrdiff_t>(all.find("\r\n\r\n") + 4), answer.end());
        // Reset in every round, so that the 55 must come from the packet just read and not from
        // the one before.
        hub->inputSave.sessionID = 0;
        EXPECT_EQ(hub->dealTheData(packet), text);
        EXPECT_EQ(hub->inputSave.sessionID, 55u);
    }
    // For three stray bytes, both no value and an empty text are accepted. Only made-up text would
    // fail.
    EXPECT_FALSE(hub->dealTheData(Bytes{1, 2, 3}).has_value() && !hub->dealTheData(Bytes{1, 2, 3})->empty());
}

TEST_F(TradeAnswerTest, SessionIdAndBrokers) {
    hub->SetSessionID(5);
    EXPECT_EQ(comm.sessionID, 5u);
    // Zero is not taken as a session number, so the 5 stays.
    hub->SetSessionID(0);
    EXPECT_EQ(hub->inputSave.sessionID, 5u);
    // The connection's number is changed behind the hub's back. Setting the 5 the hub already
    // holds leaves this 6 alone, which shows that an equal number is not passed on again.
    comm.sessionID = 6;
    hub->SetSessionID(5);  // the one held: nothing changes
    EXPECT_EQ(comm.sessionID, 6u);
    // For these brokers the branch comes from the login answer, as with broker 7 in the login
    // test, where it becomes 12.
    for (std::int32_t id : {7, 15, 18, 22, 24, 27, 28, 38, 42, 47, 53, 75, 76, 79})
        EXPECT_TRUE(EGetData::IsNeedYybInfo(id));
    for (std::int32_t id : {0, 8, 32, 50, 80}) EXPECT_FALSE(EGetData::IsNeedYybInfo(id));
}

}  // namespace
}  // namespace tradetest
