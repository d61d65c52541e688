// A TPSer login through the real session manager and sessions, drained by the bridge from the
// main loop as the program does: over the scripted engine, and over the real engine against the
// loopback engine server.
#include "DrainFixture.h"
#include "IXAnswerBuilder.h"

#include "bridge/CheckUserRequest.h"
#include "bridge/ValueJson.h"

#include "engineserver/EngineDemoHost.h"
#include "engineserver/EngineServer.h"

#include "appcore/IMBClient.h"
#include "appcore/XLog.h"
#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"
#include "session/CQORSSManager.h"
#include "session/CQORSession.h"
#include "zediv/CTAJob_InetTQL.h"
#include "testdoubles/ScriptedEngine.h"
#include "testdoubles/TempCoreHome.h"

#include "clib/tests/ClibTempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <memory>
#include <string>

namespace bridge::test {

namespace {

// Upper limit for one login. The loop stops as soon as the caller has an answer, so only a login
// without one uses it up.
constexpr std::chrono::seconds kEngineDeliveryWait{20};

// Gives the session manager all its paths below one test folder. They are joined by plain
// concatenation, so home must end with a separator for "docs" and "caches" to lie inside it.
class EndToEndHost : public IAppInfoHost {
public:
    explicit EndToEndHost(std::string home) : home_(std::move(home)) {}
    std::string GetHomePath() override { return home_; }
    std::string GetDocumentsPath() override { return home_ + "docs"; }
    std::string GetCachesPath() override { return home_ + "caches"; }
    std::string GetExecutablePath() override { return home_ + "etrade"; }
    void CreatePath(const std::string&) override {}
    std::string GetBoundPhone() override { return ""; }
    std::string BuildMachineInfo(const MachineInfoRequest&) override { return ""; }

private:
    std::string home_;
};

// The id and token here are the ones RunTPSerLogin looks for at the end, so the two must be
// changed together. There is no OID column, and a login has to succeed without it.
std::string EndToEndAnswer() {
    IXAnswerShape shape;
    shape.fields = {{1, "QORID", "id"}, {2, "YYB", "branch"}, {3, "QSID", "broker"}, {4, "Token", "token"}};
    shape.rows = {{"E2E1", "0101", "36", "e2e-token"}};
    return BuildIXAnswer(shape);
}

// Real manager, real sessions and real bridge over a scripted engine. The engine, loop and
// notification centre are declared before holder_ and bridge_, which keep pointers to them, and so
// they are destroyed after them.
class LoginEndToEndTest : public ::testing::Test {
protected:
    LoginEndToEndTest() {
        home_.WriteFile("syscfg/zediv.xml", "<DUZodava><ClusterGroup/></DUZodava>");
        engine_.SetAnswer("CTAJob_InetTQL", "ACL.checkuser",
                          qor::mobile::test::ScriptedAnswer{0, 0, "", EndToEndAnswer()});
    }
    ~LoginEndToEndTest() override {
        // The bridge holds a pointer to holder_ and goes first. The sessions are closed next,
        // while the engine and the loop they use still exist.
        bridge_.reset();
        holder_.CloseAllSessions();
        InitModuleLog(XLOG_ERR, "", "", false, 0);
    }

    qor::mobile::test::TempCoreHome home_;
    qor::mobile::test::ScriptedEngine engine_;
    platform::MainLoop loop_{std::make_shared<platform::FakeClock>()};
    platform::NotificationCenter center_;
    // Calls from the sessions are posted to loop_ and so run only while the test turns the loop.
    // The engine maker ignores its arguments and gives each session the same scripted engine,
    // which the fixture owns.
    SessionMgr holder_{
        SessionMgr::Deps{std::make_unique<EndToEndHost>(home_.Home()),
                         [this](std::function<void()> call) { loop_.post(std::move(call)); },
                         CQORSSManager::Maker(qor::mobile::CQORSession::Maker(),
                                              [this](LPCSTR, int, LPCSTR) -> qor::zediv::IEngine* { return &engine_; }),
                         [] {}}};
    std::unique_ptr<SessionMgrBridge> bridge_ = std::make_unique<SessionMgrBridge>(
        SessionMgrBridge::Deps{&holder_, &loop_, &center_, [](qor::mobile::IAppCore&) {}});
};

// Starts a TPSer login of account "8800" and waits for the caller's answer.
void RunTPSerLogin(SessionMgrBridge& bridge, SessionMgr& holder, platform::MainLoop& loop,
                   platform::NotificationCenter& center) {
    // Both fixtures share these steps. The function returns nothing because ASSERT_ macros leave
    // it with a plain return.
    ASSERT_TRUE(bridge.Init("1.00"));
    int posted = 0;
    const platform::ObserverToken token =
        center.addObserver("MSG_TPSER_LOGIN_OK", [&posted](const platform::Notification&) { ++posted; });
    const auto caller = std::make_shared<CallRecorder>();
    IXCommon writer;
    writer.WriteInit(CheckUserRequest::kFunction, 2048);
    writer.SetItemValue("InputZH", std::string_view("8800"), false);
    writer.AddEOL();
    writer.SetEOR();
    std::string request = writer.GetIXStr(StringEncoding::UTF8).value_or("");
    ASSERT_EQ(bridge.TPSerLogin(CheckUserRequest::kFunction, request, RecordingCallback(caller), "301"), 6);
    // The login call itself only starts the chain. The connection and the answer arrive as calls
    // posted to the loop, which has to be turned until the recorder has an entry.
    ASSERT_TRUE(loop.runUntil([&] { return !caller->calls.empty(); }, kEngineDeliveryWait));
    const Value* code = caller->calls[0].first.find("ERR_CODE");
    // A connection failure also calls the caller, but with CON_ERR in place of ERR_CODE. The whole
    // dictionary is printed in that case to show the reason.
    ASSERT_NE(code, nullptr) << ValueJson::write(caller->calls[0].first, ValueJson::Style::Compact).value_or("?");
    EXPECT_EQ(code->toInt64(), 0) << caller->calls[0].first.description();
    // The loop is not turned again after the caller's answer, so the notification must have gone
    // out by then.
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(bridge.GetToken(6), "e2e-token");
    qor::mobile::IMBClient* client = holder.GetAppCore().FindMBClientBySessionName("TPSerSession");
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(client->GetQORID(), "E2E1");
    EXPECT_STREQ(client->GetUserName(), "8800");
    ASSERT_NE(client->GetSession(), nullptr);
    EXPECT_TRUE(client->GetSession()->IsLogined());
    bridge.TPSerQuit();
    // Quitting has to remove the manager's entry for type 6, not just log the client out.
    EXPECT_EQ(holder.FindSessionEntry(6), nullptr);
}

TEST_F(LoginEndToEndTest, ATPSerLoginOverTheScriptedEngine) { RunTPSerLogin(*bridge_, holder_, loop_, center_); }

// The real engine, with cluster "301" at a loopback engine server whose key is signed by a
// root the client holds, answering every named query with the check-user answer.
class LoginOverEngineServerTest : public ::testing::Test {
protected:
    LoginOverEngineServerTest() {
        // The handler ignores what was asked and gives the same answer each time, so the login
        // passes whatever the request's fields are.
        server_.respond(qor::zediv::CTAJob_InetTQL::kCommand,
                        [](const engineserver::Request&, engineserver::Reply* reply) {
                            reply->body = EndToEndAnswer();
                            return true;
                        });
        // The client checks the server's key against the root it finds in this folder, which the
        // CertRoot entry below names. The key is written as raw bytes, cut to the length
        // makeRootKey reported.
        home_.WriteFile(
            "syscfg/certs/QOR.pfx",
            std::string(reinterpret_cast<const char*>(rootPublic_.data()), static_cast<std::size_t>(publicLength_)));
        // The port is known only once the server exists, so the configuration is put together
        // here. Cluster "301" must match the last argument of the login call, or the login would
        // have no host to go to.
        home_.WriteFile("syscfg/zediv.xml",
                        "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/>"
                        "<CertRoot><Root Path=\"syscfg/certs/\"/></CertRoot><ClusterGroup>"
                        "<Cluster ID=\"301\" DefHost=\"1\"><Host ID=\"1\" Name=\"h1\" Addr=\"127.0.0.1\" Port=\"" +
                            std::to_string(server_.port()) + "\"/></Cluster></ClusterGroup></DUZodava>");
    }
    ~LoginOverEngineServerTest() override {
        bridge_.reset();
        holder_.CloseAllSessions();
        InitModuleLog(XLOG_ERR, "", "", false, 0);
    }

    // Returns the private half and stores the public half through its pointers, so that one call
    // inside the initializer of demo_ can provide both.
    static engineserver::EngineDemoHost::PrivateKey RootKey(engineserver::EngineDemoHost::PublicKey* publicKey,
                                                            int* publicLength) {
        engineserver::EngineDemoHost::PrivateKey privateKey{};
        engineserver::EngineDemoHost::makeRootKey(publicKey, &privateKey, publicLength);
        return privateKey;
    }

    // The engine keeps its user settings in the user's folders: this test's own.
    ClibTempHome userHome_;
    engineserver::EngineServer server_;
    // These two must stay declared before demo_. Its initializer fills them through RootKey, and
    // if they came later their own initializers would set them back to zero.
    engineserver::EngineDemoHost::PublicKey rootPublic_{};
    int publicLength_ = 0;
    engineserver::EngineDemoHost demo_{server_, "198.51.100.23", RootKey(&rootPublic_, &publicLength_)};
    qor::mobile::test::TempCoreHome home_;
    platform::MainLoop loop_{std::make_shared<platform::FakeClock>()};
    platform::NotificationCenter center_;
    // No session maker is given here, where the scripted fixture passes one, so the manager uses
    // its own sessions with the real engine.
    SessionMgr holder_{SessionMgr::Deps{std::make_unique<EndToEndHost>(home_.Home()),
                                        [this](std::function<void()> call) { loop_.post(std::move(call)); }, nullptr,
                                        [] {}}};
    std::unique_ptr<SessionMgrBridge> bridge_ = std::make_unique<SessionMgrBridge>(
        SessionMgrBridge::Deps{&holder_, &loop_, &center_, [](qor::mobile::IAppCore&) {}});
};

TEST_F(LoginOverEngineServerTest, ATPSerLoginOverTheEngineServer) {
    // A fatal failure inside the helper returns only from the helper, so the check of the server's
    // requests runs in either case.
    RunTPSerLogin(*bridge_, holder_, loop_, center_);
    const std::vector<engineserver::Request> requests = server_.requests();
    // Shows that the login really went through the loopback server: at least one request with the
    // query command must have arrived there.
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const engineserver::Request& request) {
        return request.command == qor::zediv::CTAJob_InetTQL::kCommand;
    }));
}

}  // namespace

}  // namespace bridge::test
