// Finished jobs of 20 sessions routed by the session manager's "JobNotify": the engine puts a
// job into its default queue and calls the callback, which takes the job, reads its client,
// class and error, finds the session owning the client and hands the job over. The baseline
// does the same work the plain way: a mutex-guarded queue of job pointers and a hash map from
// client to session under a mutex. Both run on one thread, so the figures are the cost of
// routing, not of thread hand-over.
#include "session/CQORSSManager.h"
#include "session/IManagedSession.h"
#include "testdoubles/FakeAppCore.h"
#include "testdoubles/ScriptedEngine.h"
#include "testdoubles/ScriptedJob.h"
#include "testsupport/TempDir.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kSessions = 20;

// A session that only counts what it is handed; everything else is inert.
class CountingSession : public IManagedSession {
public:
    CountingSession(CQORSSManager* manager, std::string name) : manager_(manager), name_(std::move(name)) {
        client_ = manager_->GetEngine()->CreateClient("CT_INET", 0);
    }
    ~CountingSession() override {
        if (client_) client_->Release();
    }
    int SetOpt(LPCSTR, ...) override { return 0; }
    int GetOpt(LPCSTR, ...) override { return 0; }
    LONG AddRef() override { return ++refs_; }
    bool Release() override {
        if (--refs_ != 0) return false;
        delete this;
        return true;
    }
    int Init(qor::mobile::IMsgNotify*, int, LPCSTR) override { return 0; }
    void Exit(bool) override {}
    void Connect() override {}
    int ReConnect() override { return 0; }
    void CommitLoginSuccess() override {}
    void AbortLoginOperator() override {}
    void ExitStart() override {}
    void ExitComplete() override {}
    int Execute(qor::zediv::IJob*) override { return 0; }
    int GetState() override { return 0; }
    qor::zediv::IJob* CreateJob(LPCSTR, INT64, int) override { return nullptr; }
    qor::zediv::IJob* CreateSyncJob(LPCSTR, INT64, int) override { return nullptr; }
    qor::mobile::ISessionManager* GetSessionManager() override { return manager_; }
    qor::IObject* GetDUZodava() override { return manager_->GetDUZodava(); }
    qor::IObject* GetTAClient() override { return client_; }
    void AddSessionEventHook(qor::mobile::IEventHook*) override {}
    void RemoveSessionEventHook(qor::mobile::IEventHook*) override {}
    void RemoveAllSessionEventHooks() override {}
    bool PopEvent(qor::mobile::SESSIONEVENT*) override { return false; }
    void RecvJob(qor::mobile::SESSIONEVENT*, int) override {}
    TClibStr GetEthernetIp() override { return ""; }
    TClibStr GetInternetIp() override { return ""; }
    LPCSTR GetSessionName() override { return name_.c_str(); }
    bool IsLogined() override { return true; }
    bool IsLoginOnce() override { return true; }
    bool IsConnected() override { return true; }
    bool IsLinkOpen() override { return true; }
    bool IsExitPending() override { return false; }
    void OnJobNotify(qor::zediv::IJob*) override { ++received; }

    qor::zediv::IClient* client() const { return client_; }
    std::atomic<int> received{0};

private:
    CQORSSManager* manager_;
    std::string name_;
    qor::zediv::IClient* client_ = nullptr;
    std::atomic<int> refs_{1};
};

void BM_ManagerJobNotify(benchmark::State& state) {
    platform::test::TempDir dir("jobnotify");
    qor::mobile::test::FakeAppCore core(dir.path().string());
    qor::mobile::test::ScriptedEngine engine;
    std::vector<CountingSession*> sessions;
    {
        CQORSSManager manager(
            &core,
            [](CQORSSManager* owner, LPCSTR name, qor::mobile::IAppCore*) -> IManagedSession* {
                return new CountingSession(owner, name);
            },
            [&engine](LPCSTR, int, LPCSTR) -> qor::zediv::IEngine* { return &engine; });
        if (manager.Init("<DUZodava/>") != 0) {
            state.SkipWithError("manager did not start");
            return;
        }
        std::vector<qor::mobile::test::ScriptedJob*> jobs;
        for (int i = 0; i < kSessions; ++i) {
            auto* session =
                static_cast<CountingSession*>(manager.CreateSession(("Session" + std::to_string(i)).c_str(), true));
            sessions.push_back(session);
            jobs.push_back(static_cast<qor::mobile::test::ScriptedJob*>(
                engine.CreateJob(session->client(), "CTAJob_InetTQL", 5, 0, i, nullptr)));
            jobs.back()->SetResult(0, 0, "", "");
        }
        int next = 0;
        for (auto _ : state) {
            // Put hands the queue a reference and calls "JobNotify", which takes the job out.
            engine.DefaultQueue().Put(jobs[next]);
            next = next + 1 == kSessions ? 0 : next + 1;
        }
        int routed = 0;
        for (CountingSession* session : sessions) routed += session->received.load();
        if (routed != static_cast<int>(state.iterations())) state.SkipWithError("a job was not routed");
        for (auto* job : jobs) job->Release();
        manager.Uninit();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagerJobNotify);

// The plain way: a job knows its client; a queue of pointers and a map from client to
// session, each under its own mutex.
struct PlainJob {
    void* client;
    std::atomic<int> refs{1};
    void release() { --refs; }
};

struct PlainSession {
    virtual ~PlainSession() = default;
    virtual void onJob(PlainJob*) { ++received; }
    int received = 0;
};

class PlainRouter {
public:
    void add(void* client, PlainSession* session) {
        std::lock_guard<std::mutex> lock(mapMutex_);
        sessions_[client] = session;
    }
    void put(PlainJob* job) {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            ++job->refs;
            queue_.push_back(job);
        }
        notify();
    }

private:
    void notify() {
        PlainJob* job = nullptr;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (queue_.empty()) return;
            job = queue_.front();
            queue_.pop_front();
        }
        PlainSession* session = nullptr;
        {
            std::lock_guard<std::mutex> lock(mapMutex_);
            auto it = sessions_.find(job->client);
            if (it != sessions_.end()) session = it->second;
        }
        if (session) session->onJob(job);
        job->release();
    }

    std::mutex queueMutex_;
    std::deque<PlainJob*> queue_;
    std::mutex mapMutex_;
    std::unordered_map<void*, PlainSession*> sessions_;
};

void BM_PlainMapAndMutex(benchmark::State& state) {
    PlainRouter router;
    std::vector<PlainSession> sessions(kSessions);
    std::vector<int> clients(kSessions);
    std::deque<PlainJob> jobs;
    for (int i = 0; i < kSessions; ++i) {
        router.add(&clients[i], &sessions[i]);
        jobs.emplace_back().client = &clients[i];
    }
    int next = 0;
    for (auto _ : state) {
        router.put(&jobs[next]);
        next = next + 1 == kSessions ? 0 : next + 1;
    }
    int routed = 0;
    for (const PlainSession& session : sessions) routed += session.received;
    if (routed != static_cast<int>(state.iterations())) state.SkipWithError("a job was not routed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainMapAndMutex);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(
        argc, argv, {{"JobNotify routing, 20 sessions", "BM_ManagerJobNotify", "BM_PlainMapAndMutex", 3.0}});
}
