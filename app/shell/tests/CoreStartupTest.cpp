// The program's start-up and the web pages' transfers through the real session bridge and
// portable core, against the loopback engine server as cluster "300".
#include "DelegateFixture.h"

#include "shell/CoreSessionBridge.h"
#include "shell/HomeUnpacker.h"
#include "shell/WebAnswer.h"
#include "shell/WebCallDispatcher.h"
#include "shell/WebTransfers.h"

#include "engineserver/EngineDemoHost.h"
#include "engineserver/EngineServer.h"
#include "session/SessionMgr.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <algorithm>
#include <chrono>
#include <fstream>

using namespace etrade;
using namespace shell_test;
namespace fs = std::filesystem;

namespace {

// The waits end as soon as their condition holds, so the full time is spent only when a test is
// about to fail.
constexpr std::chrono::seconds kEngineWait{20};

// Makes the missing parent folders and replaces what the file held. The stream is a temporary,
// closed at the end of its statement, so the bytes are written out before the caller goes on.
void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The delegate with the program's bridge over the process's session holder, whose home is the
// fixture's unpacked home with cluster "300" at the test's engine server.
class CoreStartupTest : public ::testing::Test {
protected:
    // Everything the core reads has to stand before the launch: first the unpacked home, then the
    // cluster file and root key laid over it. The stamp uses the same "1.0" and "27" as the
    // fixture's options, so the delegate's own unpacking at launch carries an equal stamp.
    CoreStartupTest() {
        engineserver::EngineDemoHost::PublicKey rootPublic{};
        engineserver::EngineDemoHost::PrivateKey rootPrivate{};
        int publicLength = 0;
        engineserver::EngineDemoHost::makeRootKey(&rootPublic, &rootPrivate, &publicLength);
        demo_ = std::make_unique<engineserver::EngineDemoHost>(server_, "198.51.100.23", rootPrivate);

        const fs::path home = f_.home.caches() / "home";
        HomeUnpacker(f_.home.caches(), fs::path(ETRADE_HOME_ZIP), HomeUnpacker::buildStamp("1.0", "27")).run();
        // Cluster "300" is the one the delegate's start-up asks for; its only host is the loopback
        // server, at the port this run's server reports.
        writeBytes(home / "syscfg/zediv.xml",
                   "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/>"
                   "<CertRoot><Root Path=\"syscfg/certs/\"/></CertRoot><ClusterGroup>"
                   "<Cluster ID=\"300\" DefHost=\"1\"><Host ID=\"1\" Name=\"h1\" Addr=\"127.0.0.1\" Port=\"" +
                       std::to_string(server_.port()) + "\"/></Cluster></ClusterGroup></DUZodava>");
        // The public half of the key whose private half the demo host was given, placed in the
        // folder that CertRoot names above. Only the first publicLength bytes of the buffer are
        // written.
        writeBytes(
            home / "syscfg/certs/QOR.pfx",
            std::string(reinterpret_cast<const char*>(rootPublic.data()), static_cast<std::size_t>(publicLength)));

        // The holder is set up before any launch, because the bridge made later works over it. Its
        // calls are posted to the fixture's loop and so run where the test pumps that loop.
        SessionMgr::Deps deps;
        deps.poster = [this](std::function<void()> call) { f_.loop.post(std::move(call)); };
        SessionMgr::SetUp(std::move(deps));
        // Set before launch, this takes the place of the fixture's fake bridge; the delegate calls
        // it once its home is unpacked.
        f_.makeBridge = [this]() -> std::unique_ptr<SessionBridge> {
            return std::make_unique<CoreSessionBridge>(
                bridge::SessionMgrBridge::Deps{nullptr, &f_.loop, &f_.center, {}});
        };
    }

    // The delegate owns the bridge over the process's holder, so it goes first and the holder is
    // shut down after it.
    ~CoreStartupTest() override {
        f_.delegate.reset();
        SessionMgr::Shutdown();
    }

    // Returns void and stays out of the constructor because the ASSERT macros leave by a plain
    // return. The address serves as the end mark: the delegate stores it in the same callback that
    // then quits the session.
    void launchAndStart() {
        f_.launch();
        ASSERT_TRUE(f_.waitForUnzip());
        ASSERT_TRUE(f_.loop.runUntil([this] { return !f_.hub().m_strinterip.empty(); }, kEngineWait));
    }

    // Valid only after the unpacking, when the delegate has made its bridge; the cast holds
    // because makeBridge above makes this very type.
    CoreSessionBridge& bridge() { return static_cast<CoreSessionBridge&>(*f_.delegate->sessionmgrPro); }

    bool serverSaw(int command) const {
        const std::vector<engineserver::Request> requests = server_.requests();
        return std::any_of(requests.begin(), requests.end(),
                           [command](const engineserver::Request& r) { return r.command == command; });
    }

    // Order matters here: members are destroyed from the last to the first, so the fixture goes
    // before the demo host, and the demo host before the server it was built on.
    engineserver::EngineServer server_;
    std::unique_ptr<engineserver::EngineDemoHost> demo_;
    DelegateFixture f_;
};

TEST_F(CoreStartupTest, TheStartupSessionReportsTheAddressAndMachineAndCloses) {
    launchAndStart();
    // The address handed to the demo host in the constructor comes back through the session and
    // the delegate's parsing.
    EXPECT_EQ(f_.hub().m_strinterip, "198.51.100.23");
    EXPECT_FALSE(f_.hub().m_strtaapiMacInfo.empty());
    EXPECT_TRUE(serverSaw(9901));
    SessionMgr& holder = SessionMgr::Instance();
    EXPECT_NE(holder.m_pISessionManager, nullptr);  // the core started
    EXPECT_EQ(holder.FindSessionEntry(0), nullptr);  // and the start-up session is closed
    // No connect callback may stay registered once the start-up session has answered and closed.
    EXPECT_TRUE(bridge().core().state().m_dictConnectCB.empty());
}

// A hosted page's calls, carried out against the program's bridge.
class TransferHost final : public WebBridgeHost {
public:
    TransferHost(SessionBridge& bridge, fs::path home) : bridge_(bridge), home_(std::move(home)) {}

    void answerPage(const DSWebParam&, const std::string& payload) override { answers.push_back(payload); }
    std::any cacheValue(const std::string&) override { return {}; }
    void setCacheValue(const std::string&, std::any) override {}
    // Hands the request to the program's own transfer code, so the test covers the path check and
    // the bridge, not a copy of them.
    bool startTransfer(Transfer kind, const std::string& localPath, const std::string& remoteName,
                       std::function<void(const WebTransferResult&)> done) override {
        return WebTransfers::start(&bridge_, home_, kind, localPath, remoteName, std::move(done));
    }
    void sendTradeQuery(std::int16_t, std::int32_t, const WebTradeRequest&) override {}
    // Account and timestamp are fixed so that the name built for an uploaded answer file can be
    // foretold exactly.
    std::string account() override { return "880001"; }
    std::string timestamp() override { return "20261212093000"; }
    void pushVC(const std::map<std::string, std::string>&) override {}

    std::vector<std::string> answers;

private:
    SessionBridge& bridge_;
    WebHomeFolder home_;
};

// Builds the address a page would call, its fields parted by ";;". The arguments are
// percent-encoded, so a quote, brace or semicolon inside the JSON cannot be taken for a separator:
// {"a" becomes %7B%22a%22.
std::string pageCall(const std::string& command, const std::string& args) {
    return "qor-frame:WebCall;;f1;;" + command + ";;" +
        QUrl::toPercentEncoding(QString::fromStdString(args)).toStdString() + ";;onAns";
}

TEST_F(CoreStartupTest, APageDownloadsAndUploadsThroughTheTransferSession) {
    launchAndStart();
    const fs::path home = f_.home.caches() / "home";
    const std::string page = "<html>demo</html>";
    // The server's store parts folders with "|", while the page asks for the same file as
    // "web/page.html".
    demo_->files().put("web|page.html", page);
    // The later login opens the transfer session through the bridge's factory.
    bridge::SessionMgrBridge& core = bridge().core();
    ASSERT_TRUE(core.ops().CreateSession([&core](int type) { core.Drain(bridge::DrainFamily::TPSer, type); },
                                         WebTransfers::kSessionType, "300"));

    // Its login (not ours to test) ends in the login commit with the user's information; the
    // session takes jobs from then.
    qor::mobile::ISession* session = core.FindSessionOfType(WebTransfers::kSessionType);
    // The session is looked up by type after its creation; connecting and login finish later on
    // the loop, hence the two waits around the commit.
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(f_.loop.runUntil([session] { return session->IsConnected(); }, kEngineWait));
    ASSERT_TRUE(core.ops().CommitGuestLogin(session, "880001", "demo", "880001", 0));
    ASSERT_TRUE(f_.loop.runUntil([session] { return session->IsLogined(); }, kEngineWait));

    TransferHost host(bridge(), home);
    WebCallDispatcher dispatcher(host, WebHomeFolder(home));
    // The false result does not mean refusal: the transfer runs on, and its outcome reaches the
    // page later through answerPage.
    EXPECT_FALSE(dispatcher.urlCall(
        pageCall("qorDownloadFile", R"({"RemoteFile":"web/page.html","LocalFile":"tmp/page.html"})")));
    ASSERT_TRUE(f_.loop.runUntil([&] { return host.answers.size() == 1; }, kEngineWait));
    // LocalFile is taken from the home folder, and the answer names the full local path beside the
    // remote name as the page wrote it.
    EXPECT_EQ(readText(home / "tmp/page.html"), page);
    EXPECT_EQ(host.answers[0], WebAnswer::transferDone((home / "tmp/page.html").string(), "web/page.html"));

    writeBytes(home / "tmp/answers.html", "<p>answers</p>");
    EXPECT_FALSE(dispatcher.urlCall(
        pageCall("qorUploadFile", R"({"RemoteFile":"WOFASDXFILE","LocalFile":"tmp/answers.html"})")));
    // The page's "WOFASDXFILE" is replaced by a name made from the host's account and timestamp,
    // so the local name "answers" does not appear in it.
    const std::string stored = "WOFA|SDX|880001_20261212093000.html";
    // Answers pile up in the list, so the second transfer is done when there are two.
    ASSERT_TRUE(f_.loop.runUntil([&] { return host.answers.size() == 2; }, kEngineWait));
    EXPECT_EQ(demo_->files().content(stored), "<p>answers</p>");
    // The page learns where the server put its file.
    EXPECT_EQ(host.answers[1], WebAnswer::transferDone((home / "tmp/answers.html").string(), "srv|" + stored));
}

struct TransferPathCase {
    const char* local;  // below the home folder
    const char* sent;  // null: not sent
};

// A path is accepted only below home/tmp, and goes to the bridge relative to that folder. Dots are
// resolved first, so "tmp/./a/../b.txt" is sent as "b.txt". "tmpx/a.txt" merely begins with the
// same letters, and "tmp" is the folder itself, so neither is sent.
TEST(WebTransfersTest, OnlyFilesOfTheWorkingFolderGoToTheTransferSession) {
    const fs::path home = "/caches/home";
    const TransferPathCase cases[] = {
        {"tmp/page.html", "page.html"}, {"tmp/sdx/answers.html", "sdx/answers.html"},
        {"tmp/./a/../b.txt", "b.txt"},  {"syscfg/zediv.xml", nullptr},
        {"tmpx/a.txt", nullptr},        {"tmp", nullptr},
    };
    for (const TransferPathCase& c : cases) {
        SCOPED_TRACE(c.local);
        std::vector<std::string> log;
        FakeSessionBridge fake;
        fake.log = &log;
        const bool started = WebTransfers::start(&fake, WebHomeFolder(home), WebBridgeHost::Transfer::Download,
                                                 (home / c.local).string(), "web/x", [](const TransferResult&) {});
        // A refused path must also leave the log empty: the bridge is not called at all.
        EXPECT_EQ(started, c.sent != nullptr);
        if (c.sent)
            EXPECT_EQ(log, std::vector<std::string>{"DownLoadFile " + std::string(c.sent) + " web/x 6"});
        else
            EXPECT_TRUE(log.empty());
    }
    std::vector<std::string> log;
    FakeSessionBridge fake;
    fake.log = &log;
    EXPECT_TRUE(WebTransfers::start(&fake, WebHomeFolder(home), WebBridgeHost::Transfer::Upload,
                                    (home / "tmp/up.html").string(), "WOFA|SDX|x.html", [](const TransferResult&) {}));
    EXPECT_EQ(log, std::vector<std::string>{"UpLoadFile up.html WOFA|SDX|x.html 1 6"});
    // The path is good here, so the false comes from the bridge's refusal to start; a null bridge
    // below gives the same result.
    fake.transferStarts = false;
    EXPECT_FALSE(WebTransfers::start(&fake, WebHomeFolder(home), WebBridgeHost::Transfer::Upload,
                                     (home / "tmp/up.html").string(), "r", [](const TransferResult&) {}));
    EXPECT_FALSE(WebTransfers::start(nullptr, WebHomeFolder(home), WebBridgeHost::Transfer::Download,
                                     (home / "tmp/up.html").string(), "r", [](const TransferResult&) {}));
}

TEST(CoreSessionBridgeTest, AnswersBecomeTheShellsTexts) {
    // An empty value means success and becomes no text, which is what the delegate's connect
    // handler tests for. A text passes through unchanged, and a value of another kind, such as 7,
    // becomes the general error text.
    EXPECT_EQ(CoreSessionBridge::connectResult(bridge::Value()), std::nullopt);
    EXPECT_EQ(CoreSessionBridge::connectResult(bridge::Value("E_PKickout")), "E_PKickout");
    EXPECT_EQ(CoreSessionBridge::connectResult(bridge::Value(7)), "未知错误");

    // Numbers turn into decimal text and bytes into a string, under the same keys.
    bridge::ValueMap answer;
    answer.set("ERR_TYPE", bridge::Value(7));
    answer.set("ERR_CODE", bridge::Value(-20));
    answer.set("ERR_INFO", bridge::Value("文件不存在"));
    answer.set("KEY_DATA", bridge::Value(bridge::Value::Bytes{'w', 'e', 'b', '|', 'a'}));
    EXPECT_EQ(
        CoreSessionBridge::transferResult(bridge::Value(answer)),
        (TransferResult{{"ERR_TYPE", "7"}, {"ERR_CODE", "-20"}, {"ERR_INFO", "文件不存在"}, {"KEY_DATA", "web|a"}}));
    // An answer that is not a map still yields a failure with code and text, so the caller has
    // something to report.
    EXPECT_EQ(CoreSessionBridge::transferResult(bridge::Value("odd")),
              (TransferResult{{"ERR_CODE", "-1"}, {"ERR_INFO", "未知错误"}}));
}

}  // namespace
