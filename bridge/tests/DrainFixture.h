#pragma once
// A bridge over a session holder whose quote session (type 0) is a FakeSession with a real
// client of the core, so that a test queues session events with jobs it made and drains them.
// Jobs count their releases and the test keeps one reference of its own on each, so a
// release too many shows as a count, not a crash. Receivers record what they were sent.

#include "bridge/SessionMgrBridge.h"

#include "appcore/IMBClient.h"
#include "appcore/XLog.h"
#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"
#include "testdoubles/FakeJob.h"
#include "testdoubles/FakeSessionManager.h"
#include "testdoubles/TempCoreHome.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bridge::test {

// A job with the push bytes and remote path a drain reads, counting its releases.
class DrainJob : public qor::mobile::test::FakeJob {
public:
    using FakeJob::FakeJob;

    int _get(LPCSTR lpszName, va_list args) override {
        const std::string key = lpszName ? lpszName : "";
        if (key == "PushTQL") {
            LPCVOID* data = va_arg(args, LPCVOID*);
            int* length = va_arg(args, int*);
            if (data) *data = pushTQL.empty() ? nullptr : pushTQL.data();
            if (length) *length = static_cast<int>(pushTQL.size());
            return 0;
        }
        if (key == "TFSServerPath") {
            LPSTR buffer = va_arg(args, LPSTR);
            int* length = va_arg(args, int*);
            const int copied = std::min(*length, static_cast<int>(serverPath.size()));
            std::memcpy(buffer, serverPath.data(), static_cast<std::size_t>(copied));
            *length = copied;
            return 0;
        }
        if (key == "ErrInfo" && !hasErrInfo) return -1;
        return FakeJob::_get(lpszName, args);
    }

    void _release() override {
        ++releases;
        FakeJob::_release();
    }

    std::string pushTQL;
    std::string serverPath;
    bool hasErrInfo = true;
    int releases = 0;
};

// A job callback or connect callback that records its answers and parameters.
struct CallRecorder {
    std::vector<std::pair<Value, Value>> calls;
    std::function<void()> onCall;
};

inline SessionCallParam RecordingCallback(const std::shared_ptr<CallRecorder>& recorder, Value param = {}) {
    CallRecorder* raw = recorder.get();
    return SessionCallParam(
        WeakReceiver(recorder),
        [raw](const Value& answer, const Value& passed) {
            raw->calls.emplace_back(answer, passed);
            if (raw->onCall) raw->onCall();
        },
        std::move(param));
}

class DrainFixture : public ::testing::Test {
protected:
    // The quote session's name and client kind, as the session factory makes them.
    static constexpr char kQuoteSessionName[] = "HQSession";

    class Host : public IAppInfoHost {
    public:
        explicit Host(std::string home) : home_(std::move(home)) {}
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

    DrainFixture() {
        home_.WriteFile("syscfg/zediv.xml", "<DUZodava><ClusterGroup/></DUZodava>");
        EXPECT_EQ(holder_.GetAppCore().Init(&holder_.GetAppInfo()), 0);
        holder_.m_pISessionManager = holder_.GetAppCore().GetSessionManager();
        OpenQuoteSession();
    }

    ~DrainFixture() override {
        bridge_.reset();
        holder_.CloseAllSessions();
        if (client_) client_->Release();
        for (DrainJob* job : jobs_) job->Release();
        InitModuleLog(XLOG_ERR, "", "", false, 0);
    }

    void OpenQuoteSession() {
        client_ = holder_.GetAppCore().CreateMBClient(16, kQuoteSessionName);
        client_->AddRef();  // as the session factory keeps it
        session_ = manager_->Session(kQuoteSessionName);
        ASSERT_NE(session_, nullptr);
        SessionMgr::SessionEntry entry;
        entry.pISession = session_;
        holder_.AddSession(0, std::move(entry));
    }

    // A job the test holds one reference on until the fixture ends.
    DrainJob* Job(const std::string& className, INT64 jobData = 0, int jobType = 5) {
        auto* job = new DrainJob(className, jobData, jobType);
        jobs_.push_back(job);
        return job;
    }

    DrainJob* Answer(const std::string& className, INT64 jobData, const std::string& body,
                     const std::string& errInfo = "", int errCode = 0) {
        DrainJob* job = Job(className, jobData);
        if (!body.empty()) job->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
        job->Set("ErrInfo", errInfo.c_str());
        job->Set("ErrType", errCode);
        job->Set("ErrCode", errCode);
        return job;
    }

    // Queues the event with a reference of its own on the job, as a session does.
    void Queue(int code, DrainJob* job) {
        if (job) job->Set("AddRef");
        session_->queued.push_back({code, session_, job});
    }

    SessionMgrBridge& bridge() { return *bridge_; }
    SessionMgrBridge::State& state() { return bridge_->state(); }

    qor::mobile::test::TempCoreHome home_;
    qor::mobile::test::FakeSessionManager* manager_ = nullptr;
    SessionMgr holder_{SessionMgr::Deps{std::make_unique<Host>(home_.Home()), [](const std::function<void()>&) {},
                                        [this](qor::mobile::IAppCore*) {
                                            auto manager = std::make_unique<qor::mobile::test::FakeSessionManager>();
                                            manager_ = manager.get();
                                            return manager;
                                        },
                                        [] {}}};
    platform::MainLoop loop_{std::make_shared<platform::FakeClock>()};
    platform::NotificationCenter center_;
    std::unique_ptr<SessionMgrBridge> bridge_ = std::make_unique<SessionMgrBridge>(
        SessionMgrBridge::Deps{&holder_, &loop_, &center_, [](qor::mobile::IAppCore&) {}});
    qor::mobile::IMBClient* client_ = nullptr;
    qor::mobile::test::FakeSession* session_ = nullptr;
    std::vector<DrainJob*> jobs_;
};

}  // namespace bridge::test
