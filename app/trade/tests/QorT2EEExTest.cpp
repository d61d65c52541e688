// The session-key handshake against the broker simulator: the key installed on both sides,
// malformed key texts refused, failures shown or not, the pinned server key.
#include "TradeSessionFixture.h"

#include "testsupport/ClosedPort.h"
#include "tradewire/TradeKeyText.h"

#include "crypto/RsaSmall.h"

namespace tradetest {
namespace {

using tradeserver::TradeAnswers;

class QorT2EEExTest : public TradeSessionTest {
protected:
    // The base set-up comes first because the rest works on what it creates. With autoContinue
    // off, the tests see the handshake requests by themselves and send the login on their own.
    void SetUp() override {
        TradeSessionTest::SetUp();
        startServers(1);
        view.autoContinue = false;
        typeLogin();
        comm.tradeLoginFlag = 0;
    }
    // One handshake; true when it ended (either way).
    bool shake() {
        // Outcomes pile up over a test, so the wait is for one more than before. The result of the
        // handshake is then in view.outcomes.back().
        const std::size_t before = view.outcomes.size();
        handshake->StartSSLShake();
        return runUntil([&] { return view.outcomes.size() > before; });
    }
    // ASSERT_EQ needs a void function, and a failure leaves only this helper, not the test that
    // called it.
    void connect() { ASSERT_EQ(comm.connect(1, 1, 0), 1); }
    tradeserver::TradeServer& server() { return *servers[0]; }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : servers[0]->requests()) out.push_back(r.path());
        return out;
    }
};

TEST_F(QorT2EEExTest, SessionKeyIsInstalledAndTheServerDeciphersTheNextRequest) {
    connect();
    ASSERT_TRUE(shake());
    EXPECT_EQ(view.outcomes, (std::vector<bool>{true}));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(broker.handshakes(), 1u);
    EXPECT_NE(hubKeyBytes(), fixedKeyBytes());
    auto requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path(), "/Session.dll?CMD=ssltouch");
    // The touch request is a bare head without a body.
    EXPECT_EQ(requests[0].packet.size(), TradeExtendHead::kSize);
    EXPECT_EQ(requests[0].winIndex(), handshake->windindex);
    EXPECT_EQ(requests[1].path(), "/Session.dll?CMD=sslshake");
    // rfind with start 0 can only match at the very beginning, so a result of 0 means the text has
    // this prefix.
    EXPECT_EQ(requests[1].text.rfind("skey=", 0), 0u);
    EXPECT_EQ(requests[1].text.back(), '&');
    EXPECT_EQ(requests[1].fields.sessionID, 0u);

    // The password survived the key change, and the login under the new key is read by the
    // server and answered under it.
    EXPECT_EQ(hub->GetJymmString().view(), "135790");
    hub->sendTradeQueryData(EGetData::kLoginIndex, static_cast<std::int16_t>(view.win), 0);
    ASSERT_TRUE(runUntil([&] { return !view.got.empty(); }));
    requests = server().requests();
    ASSERT_EQ(requests.size(), 3u);
    // Readable fields prove that both sides hold the same new key, since the server had to
    // decipher this text with its own copy.
    EXPECT_EQ(requests[2].text.rfind("FUNCTYPE=0&BranchID=1&MAC=001122334455&F120=10000001&F134=135790&", 0), 0u)
        << requests[2].text;
    EXPECT_TRUE(view.got[0].second->bsucflag) << view.got[0].second->psErrorData;
    EXPECT_TRUE(hub->getKHJYInfo(view.got[0].second.get()));
    // The session number the broker gave out must have reached the hub's saved input.
    EXPECT_EQ(hub->inputSave.sessionID, broker.lastSession());
}

TEST_F(QorT2EEExTest, ASecondHandshakeStartsFromTheFixedKeyAndAgreesANewOne) {
    connect();
    ASSERT_TRUE(shake());
    const std::string first = hubKeyBytes();
    // There is no new connect() in between: the second handshake has to work while the hub still
    // holds the key agreed by the first.
    ASSERT_TRUE(shake());
    EXPECT_EQ(view.outcomes, (std::vector<bool>{true, true}));
    EXPECT_NE(hubKeyBytes(), first);
    EXPECT_NE(hubKeyBytes(), fixedKeyBytes());
    EXPECT_EQ(broker.handshakes(), 2u);
}

TEST_F(QorT2EEExTest, TheKeySizeOfTheTouchAnswerChoosesTheClientKey) {
    const std::string key = *TradeKeyText::encode(broker.publicKeyRecord());
    struct Case {
        std::int32_t type;
        std::uint32_t bits;
    };
    // Only a size of 768 changes the client key here; 0 and the odd value 777 both fall back to
    // 512 bits.
    for (const Case c : {Case{0, 512}, Case{777, 512}, Case{768, 768}}) {
        SCOPED_TRACE(c.type);
        // Only the answer to request 98 is replaced. Request 99 still goes to the simulator, so
        // each handshake can complete with the broker's real public key.
        server().setHandler(
            98, tradeserver::answerText(message("I", "0", "type=" + std::to_string(c.type) + "&pkey=" + key)));
        connect();
        ASSERT_TRUE(shake());
        EXPECT_TRUE(view.outcomes.back());
        EXPECT_EQ(RsaRecordBits(handshake->t2ee().clientKeyRecord().data()), c.bits);
    }
}

TEST_F(QorT2EEExTest, MalformedKeyTextsAreRefused) {
    const auto record = broker.publicKeyRecord();
    std::vector<std::uint8_t> noBits(record.begin(), record.end());
    // The modulus size sits in the first four bytes of the record, low byte first. Clearing them
    // gives 0 bits, and 0x10 in the second byte gives 0x1000 = 4096.
    noBits[0] = noBits[1] = noBits[2] = noBits[3] = 0;
    std::vector<std::uint8_t> hugeBits(record.begin(), record.end());
    hugeBits[1] = 0x10;  // 4096 bits
    // Encodes without trouble, so this case can only be refused for the length of the decoded
    // record.
    const std::vector<std::uint8_t> shortRecord(record.begin(), record.begin() + 100);
    struct Case {
        const char* name;
        std::string touch;  // the answer text of request 98
    };
    const std::string good = *TradeKeyText::encode(record);
    // Each touch text departs from a good one in a single respect; "no key", for example, holds
    // the right value under the wrong name.
    const Case cases[] = {
        {"no type", "pkey=" + good},
        {"no key", "type=512&key=" + good},
        {"short record", "type=512&pkey=" + *TradeKeyText::encode(shortRecord)},
        {"no modulus", "type=512&pkey=" + *TradeKeyText::encode(noBits)},
        {"modulus too large", "type=512&pkey=" + *TradeKeyText::encode(hugeBits)},
        {"not Base64", "type=512&pkey=%%%%"},
        {"too long", "type=512&pkey=" + std::string(2000, 'A')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Alerts are collected across rounds, so they are emptied for the exact comparison below.
        alerts.clear();
        server().setHandler(98, tradeserver::answerText(message("I", "0", c.touch)));
        connect();
        const std::size_t before = server().requestCount();
        ASSERT_TRUE(shake());
        EXPECT_FALSE(view.outcomes.back());
        EXPECT_EQ(alerts, (std::vector<std::string>{"交易中心的密钥无效,已停止连接!"}));
        EXPECT_EQ(hubKeyBytes(), fixedKeyBytes());
        // Gives a wrongly sent key reply time to arrive; counting at once could miss it.
        settle(30ms);
        EXPECT_EQ(server().requestCount(), before + 1);  // no key reply went out
    }
}

TEST_F(QorT2EEExTest, AShakeAnswerThatDoesNotDecipherIsRefused) {
    // An empty value, a short one with percent-encoded padding, a text without the Key field, and
    // an overlong one.
    const std::vector<std::string> texts = {"Key=", "Key=QUJDRA%3D%3D", "nokey", "Key=" + std::string(1500, 'Q')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        alerts.clear();
        // The touch answer stays the simulator's own, so the handshake gets as far as its second
        // request and fails there.
        server().setHandler(99, tradeserver::answerText(message("I", "0", text)));
        connect();
        ASSERT_TRUE(shake());
        EXPECT_FALSE(view.outcomes.back());
        EXPECT_EQ(alerts, (std::vector<std::string>{"交易中心的密钥无效,已停止连接!"}));
        // A failed second step must not leave the hub with a half-agreed key.
        EXPECT_EQ(hubKeyBytes(), fixedKeyBytes());
    }
}

TEST_F(QorT2EEExTest, FailuresAreShownInTheirOwnWordsExceptAReconnectionsTimeOuts) {
    platform::test::ClosedPort refusing;
    const std::string lost = "连接交易中心超时或网络已断开";
    const std::string refused = "连接交易服务器失败,请检查网络环境!";
    struct Case {
        const char* name;
        bool relogin;
        // Empty where the connection is refused, since no request reaches the server then.
        tradeserver::TradeHandler touch;
        bool refusedConnect;
        std::vector<std::string> shown;
    };
    // A reconnection keeps quiet about time-outs and refused connections, but a refusal sent by
    // the broker is shown even then. The text shown is the general one for a lost connection, not
    // the broker's own "拒绝".
    const Case cases[] = {
        {"first login, time-out", false, tradeserver::silentHandler(), false, {lost}},
        {"reconnection, time-out", true, tradeserver::silentHandler(), false, {}},
        {"reconnection, refusal", true, tradeserver::answerText(message("1", "-5", "拒绝")), false, {lost}},
        {"first login, refusal", false, tradeserver::answerText(message("1", "-5", "拒绝")), false, {lost}},
        {"first login, refused connection", false, nullptr, true, {refused}},
        {"reconnection, refused connection", true, nullptr, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        handshake->m_breloginflag = c.relogin;
        if (c.touch) server().setHandler(98, c.touch);
        // Set anew in every round, so that the closed port of one case does not carry over to the
        // next.
        setSites({c.refusedConnect ? refusing.port() : ports[0]}, 0);
        connect();
        const std::size_t before = view.outcomes.size();
        handshake->StartSSLShake();
        // Refusals end within this short wait. The silent cases do not, and need the 26 seconds
        // added below before their time-out reports an outcome.
        if (!runUntil([&] { return view.outcomes.size() > before; }, 300ms)) {
            advance(26s);
            ASSERT_TRUE(runUntil([&] { return view.outcomes.size() > before; }));
        }
        // Exactly one more outcome: a failure must not be reported twice.
        EXPECT_EQ(view.outcomes.size(), before + 1);
        EXPECT_FALSE(view.outcomes.back());
        EXPECT_EQ(alerts, c.shown);
    }
}

TEST_F(QorT2EEExTest, APinnedServerKeyMustMatch) {
    hub->clientinfos->localjysites->tradesites[0].keypin = broker.keyFingerprint();
    connect();
    ASSERT_TRUE(shake());
    EXPECT_TRUE(view.outcomes.back());

    std::string other = broker.keyFingerprint();
    // Changes one digit and keeps the length and form, so the pin is well formed and simply
    // belongs to another key.
    other[0] = other[0] == '0' ? '1' : '0';
    hub->clientinfos->localjysites->tradesites[0].keypin = other;
    connect();
    const std::size_t before = server().requestCount();
    ASSERT_TRUE(shake());
    EXPECT_FALSE(view.outcomes.back());
    // Alerts were not cleared after the first handshake, so this also shows that the matching pin
    // raised none.
    EXPECT_EQ(alerts, (std::vector<std::string>{"交易中心的密钥与该站点设置的不符,已停止连接!"}));
    EXPECT_EQ(hubKeyBytes(), fixedKeyBytes());
    settle(30ms);
    // Only the touch request was sent; the client stopped before giving its session key to a
    // server with the wrong key.
    EXPECT_EQ(server().requestCount(), before + 1);

    // Case and separators do not matter.
    std::string spaced;
    for (char ch : broker.keyFingerprint()) {
        // Puts a colon after every two characters: a fingerprint starting "ab12" becomes "AB:12",
        // the colon being added when the length is 2, 5, 8 and so on.
        if (spaced.size() % 3 == 2) spaced += ':';
        spaced += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    hub->clientinfos->localjysites->tradesites[0].keypin = spaced;
    connect();
    ASSERT_TRUE(shake());
    EXPECT_TRUE(view.outcomes.back());
}

TEST_F(QorT2EEExTest, OtherAnswersToTheHandshakeOnlyHandOverTheirSession) {
    auto answer = std::make_shared<ParseRecv>();
    answer->bsucflag = true;
    answer->sessionID = 4711;
    // The answer is handed in directly, without a server. Index 5 is neither of the handshake's
    // requests 98 and 99, so the session number goes to both the hub and comm, and no outcome is
    // reported.
    handshake->OnReceiveData(5, answer);
    EXPECT_EQ(hub->inputSave.sessionID, 4711u);
    EXPECT_EQ(comm.sessionID, 4711u);
    EXPECT_TRUE(view.outcomes.empty());
}

}  // namespace
}  // namespace tradetest
