#pragma once
// A bridge over a session holder of its own in a temporary home: the real application core
// over a FakeSessionManager (made afresh on each start, failing while `managerInitResult` is
// not 0), a main loop on a fake clock, the profile "syscfg/qscfg.ini" a test writes before
// it starts, and one recording engine client that every session answers to GetTAClient.

#include "bridge/SessionMgrBridge.h"
#include "bridge/util/QorUtil.h"

#include "appcore/XLog.h"
#include "session/SessionMgr.h"
#include "testdoubles/FakeSession.h"
#include "testdoubles/FakeSessionManager.h"
#include "zediv/IObject.h"
#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"
#include "testsupport/FileText.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge::test {

// The engine client of a session: the options the bridge sets, as "name=value" ("QSID=" its
// number and tag joined by "|"), and the host id it reports.
class RecordingEngineClient : public qor::zediv::IClient {
public:
    int _set(LPCSTR name, va_list args) override {
        const std::string key = name ? name : "";
        if (key == "QorPName") {
            sets.push_back(key + "=" + Text(args));
        } else if (key == "QSID") {
            const int number = va_arg(args, int);
            sets.push_back(key + "=" + std::to_string(number) + "|" + Text(args));
        } else if (key == "VerifySignOfServ") {
            sets.push_back(key + "=" + std::to_string(va_arg(args, int)));
        } else {
            sets.push_back(key);
        }
        return 0;
    }
    int _get(LPCSTR name, va_list args) override {
        if (std::string(name ? name : "") != "HostID" || !hostId) return -1;
        *va_arg(args, int*) = *hostId;
        return 0;
    }
    void _release() override {}

    std::vector<std::string> sets;
    std::optional<int> hostId;

private:
    static std::string Text(va_list args) {
        const LPCSTR text = va_arg(args, LPCSTR);
        return text ? text : "";
    }
};

class BridgeFixture : public ::testing::Test {
protected:
    BridgeFixture() {
        home_.useXdgFolders();
        std::filesystem::create_directories(QorUtil::GetHomePath() + "syscfg");
        SessionMgr::Deps deps;
        deps.poster = [this](std::function<void()> call) { loop_.post(std::move(call)); };
        deps.makeSessionManager = [this](qor::mobile::IAppCore*) {
            auto manager = std::make_unique<qor::mobile::test::FakeSessionManager>();
            manager->initResult = managerInitResult;
            manager->sessionTAClient = &engineClient;
            manager_ = manager.get();
            return manager;
        };
        deps.closePause = [] {};
        holder_ = std::make_unique<SessionMgr>(std::move(deps));
        SessionMgrBridge::Deps bridgeDeps{holder_.get(), &loop_, &center_, [this](qor::mobile::IAppCore& core) {
                                              // Only what lands in a data model counts.
                                              if (core.GetDataModel()) ++registrations;
                                          }};
        bridge_ = std::make_unique<SessionMgrBridge>(std::move(bridgeDeps));
        bridge_->SetWallClock(wallClock_);
    }
    ~BridgeFixture() override {
        bridge_.reset();
        holder_.reset();
        InitModuleLog(XLOG_ERR, "", "", false, 0);
    }

    // Before the first start: the profile is read once and kept by the profile layer.
    void WriteProfile(const std::string& text) {
        ASSERT_TRUE(platform::test::writeFile(QorUtil::GetHomePath() + "syscfg/qscfg.ini", text));
    }
    void Start() { ASSERT_TRUE(bridge_->Init("1.00")); }
    // Starts the core and connects the type to a cluster of the caller's.
    void Open(std::int32_t sessionType, const std::string& cluster = "300") {
        if (!holder_->m_pISessionManager) Start();
        ASSERT_TRUE(bridge_->ConnectSession(sessionType, {}, cluster));
    }
    qor::mobile::test::FakeSession* Session(const std::string& name) { return manager_->Session(name); }

    SessionMgrBridge& bridge() { return *bridge_; }
    void DropBridge() { bridge_.reset(); }
    SessionMgr& holder() { return *holder_; }

    int managerInitResult = 0;
    int registrations = 0;
    std::shared_ptr<platform::FakeClock> clock_ = std::make_shared<platform::FakeClock>();
    // Wall time for the bridge's dates; 2024-03-05 12:00 UTC until a test moves it.
    std::shared_ptr<platform::FixedSystemClock> wallClock_ = std::make_shared<platform::FixedSystemClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(1709640000)));
    RecordingEngineClient engineClient;

private:
    platform::test::TempHome home_;

protected:
    platform::MainLoop loop_{clock_};
    platform::NotificationCenter center_;
    qor::mobile::test::FakeSessionManager* manager_ = nullptr;

private:
    std::unique_ptr<SessionMgr> holder_;
    std::unique_ptr<SessionMgrBridge> bridge_;
};

}  // namespace bridge::test
