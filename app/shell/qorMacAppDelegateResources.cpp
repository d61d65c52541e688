/*
 * Brings the session core up at start-up, in steps that each set off the next. A worker thread
 * unpacks the home archive and posts back to the main loop; there the bridge is made and started,
 * and a quote session is opened on the start-up cluster. When that session answers without an
 * error, the machine information and internet address go into the hub's state and the session is
 * quit. Callbacks that come later check the liveness watch before they touch the delegate.
 */
#include "shell/qorMacAppDelegate.h"

#include "quote/HubState.h"

#include "shell/HomeUnpacker.h"

#include "foundation/Log.h"
#include "foundation/StandardPaths.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

namespace etrade {

namespace {

constexpr std::int32_t kQuoteSession = 0;
const char* const kStartupCluster = "300";
const char* const kCoreClientVersion = "1.00";
// A login window the platform never puts on screen holds the core back no longer than this.
constexpr std::chrono::milliseconds kLongestCoreWait{1000};

}  // namespace

void qorMacAppDelegate::OnUnZip() {
    HomeUnpacker unpacker(platform::StandardPaths::caches(), options_.homeZip,
                          HomeUnpacker::buildStamp(options_.shortVersion, options_.buildNumber));
    platform::LivenessToken::Watch alive = alive_.watch();
    // A local reference lets the worker post without reading a member through this; the loop
    // itself must outlive the thread.
    platform::MainLoop& loop = loop_;
    // Only files are touched off the main thread; the rest goes on there.
    unzipThread_ = std::thread([unpacker = std::move(unpacker), alive, &loop, this] {
        unpacker.run();
        loop.post([alive, this] {
            if (!alive.alive()) return;
            unzipDone_ = true;
            if (options_.coreAfterLoginShown)
                coreStart_ = std::make_unique<FirstExposure>(loginWin.get(), kLongestCoreWait, [this] { OnUnZipOK(); });
            else
                OnUnZipOK();
        });
    });
}

void qorMacAppDelegate::OnUnZipOK() {
    std::error_code ec;
    // The error code overload keeps a failure from throwing: start-up goes on without the folder.
    std::filesystem::create_directories(platform::StandardPaths::caches() / "home" / "tmp", ec);
    sessionmgrPro = parts_.makeSessionBridge();
    sessionmgrPro->SetWofaFxcpflag(1);
    if (!sessionmgrPro->Init(kCoreClientVersion)) platform::Log::notice("the portable core did not start");
    LoginTP();
}

void qorMacAppDelegate::LoginTP() {
    platform::LivenessToken::Watch alive = alive_.watch();
    SessionCallParam param{[alive, this](const std::optional<std::string>& result) {
        if (alive.alive()) OnConnectedHQTP(result);
    }};
    sessionmgrPro->ConnectSession(kQuoteSession, std::move(param), kStartupCluster);
}

void qorMacAppDelegate::OnConnectedHQTP(const std::optional<std::string>& result) {
    // A failed or dropped start-up session is left to the bridge.
    if (result) return;
    hub_.state->m_strtaapiMacInfo = sessionmgrPro->GetZedivMacInfo(kQuoteSession);
    const std::string address = sessionmgrPro->GetInternetIP(kQuoteSession);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = address.find(',', start);
        const std::string part = address.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (part != "0") {
            hub_.state->m_strinterip = part;
            break;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    sessionmgrPro->HQQuit();
}

}  // namespace etrade
