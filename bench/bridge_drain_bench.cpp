// The quote session's drain on the bridge: one iteration drains 10,000 queued events, 5,000
// answers of named queries (a GBK text body decoded, an answer dictionary built, the job's
// callback found, called and removed) and 5,000 quote pushes (head dropped, push dictionary
// built, the receiver called). The baseline pops and releases the same events without
// delivering anything, which is the least any drain does. Reported per event.
#include "bridge/SessionMgrBridge.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"
#include "testdoubles/FakeSession.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kAnswers = 5000;
constexpr int kPushes = 5000;
constexpr int kEvents = kAnswers + kPushes;

// An engine job that answers the drain's reads from plain members and counts its releases.
class BenchJob : public qor::zediv::IJob {
public:
    // className is kept as a pointer, so it must outlive the job; the callers here pass literals.
    BenchJob(const char* className, INT64 jobData, std::string body, int pushType)
        : className_(className), jobData_(jobData), body_(std::move(body)), pushType_(pushType) {}

    int _set(LPCSTR, va_list) override { return -1; }
    // The name decides what the variable arguments are: a pointer to int or INT64, a text buffer
    // with its size, or a pointer and a length to fill. The caller must pass exactly those types.
    // 0 means answered, -1 an unknown name.
    int _get(LPCSTR name, va_list args) override {
        if (std::strcmp(name, "JobType") == 0) return Number(args, 5);
        if (std::strcmp(name, "ErrType") == 0 || std::strcmp(name, "ErrCode") == 0) return Number(args, 0);
        if (std::strcmp(name, "PushType") == 0) return Number(args, pushType_);
        if (std::strcmp(name, "JobData") == 0) {
            *va_arg(args, INT64*) = jobData_;
            return 0;
        }
        if (std::strcmp(name, "ObjClsName") == 0) return Text(args, className_);
        if (std::strcmp(name, "Name") == 0) return Text(args, "HQ:Query");
        if (std::strcmp(name, "ErrInfo") == 0 || std::strcmp(name, "JobDataString") == 0) return Text(args, "");
        // Hands out the job's own bytes without a copy, so they are valid only while the job
        // lives.
        if (std::strcmp(name, "Body") == 0 || std::strcmp(name, "PushTQL") == 0) {
            *va_arg(args, LPCVOID*) = body_.data();
            *va_arg(args, int*) = static_cast<int>(body_.size());
            return 0;
        }
        return -1;
    }
    // Doesn't delete: the bench owns the jobs and queues the same ones again in the next
    // iteration.
    void _release() override { ++releases; }

    long releases = 0;

private:
    // Once the list has been handed to a helper that reads from it, the caller may not read it
    // further, which is why _get returns straight after each call.
    static int Number(va_list args, int value) {
        *va_arg(args, int*) = value;
        return 0;
    }
    // size includes the closing zero and must be at least 1. A longer text is cut: "HQ:Query" in a
    // buffer of 5 becomes "HQ:Q".
    static int Text(va_list args, const char* text) {
        LPSTR out = va_arg(args, LPSTR);
        const int size = va_arg(args, int);
        const std::size_t copied = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
        std::memcpy(out, text, copied);
        out[copied] = '\0';
        return 0;
    }

    const char* className_;
    INT64 jobData_;
    std::string body_;
    int pushType_;
};

// A session whose queue pops from the front in constant time.
class BenchSession : public qor::mobile::test::FakeSession {
public:
    BenchSession() : FakeSession("HQSession", nullptr) {}
    // False on an empty queue is what ends a drain; event is then left untouched.
    bool PopEvent(qor::mobile::SESSIONEVENT* event) override {
        if (events.empty()) return false;
        *event = events.front();
        events.pop_front();
        return true;
    }
    std::deque<qor::mobile::SESSIONEVENT> events;
};

// Answers with constants, so setting up the session holder reads nothing from the machine.
class BenchHost : public IAppInfoHost {
public:
    std::string GetHomePath() override { return "home/"; }
    std::string GetDocumentsPath() override { return "docs"; }
    std::string GetCachesPath() override { return "caches"; }
    std::string GetExecutablePath() override { return "etrade"; }
    void CreatePath(const std::string&) override {}
    std::string GetBoundPhone() override { return ""; }
    std::string BuildMachineInfo(const MachineInfoRequest&) override { return ""; }
};

class PushCounter : public bridge::PushNotifyProtocol {
public:
    void OnPushNotify(const bridge::Value& push, const bridge::Value&) override {
        // A push without its data isn't counted, so the check after the run would notice it.
        if (push.find("PUSH_DATA")) ++pushes;
    }
    long pushes = 0;
};

// The quote session with its bridge and 10,000 jobs to queue again for every iteration.
class DrainBench {
public:
    DrainBench() {
        // A GBK answer text of 64 bytes with Chinese in it, zero-ended as the core sends it.
        std::string text;
        while (text.size() < 60) text += "600000,\xd6\xd0\xce\xc4;";
        // Five pieces of 12 bytes make 60, and the zero brings the body to 61.
        text.push_back('\0');
        const std::string quote(200, '\x11');
        for (int i = 0; i < kAnswers; ++i)
            jobs_.push_back(std::make_unique<BenchJob>("CTAJob_InetTQL", i + 1, text, 0));
        // Answers fill the first 5,000 places and pushes the next 5,000, an order Queue relies on.
        // Answers carry the numbers 1 to 5000 as job data, pushes carry 0.
        for (int i = 0; i < kPushes; ++i) jobs_.push_back(std::make_unique<BenchJob>("CTAJob_Push", 0, quote, 111));
        SessionMgr::SessionEntry entry;
        // The entry refers to the member session_, which is declared before holder_ and so is
        // destroyed after it.
        entry.pISession = &session_;
        holder_.AddSession(0, std::move(entry));
        bridge_.state().m_hqCB = bridge::PushNotifyParam{receiver_, {}};
    }

    // Queues every job once, answers and pushes in turn, with the answers' callbacks.
    void Queue(bool withCallbacks) {
        // Round 0 queues jobs_[0] and jobs_[5000], round 1 jobs_[1] and jobs_[5001], so the drain
        // switches between the two kinds at each event.
        for (int i = 0; i < kAnswers; ++i) {
            session_.events.push_back({qor::mobile::Event_JobAns, &session_, jobs_[i].get()});
            session_.events.push_back({qor::mobile::Event_Push, &session_, jobs_[kAnswers + i].get()});
            if (withCallbacks) {
                // The key equals the job data the constructor gave jobs_[i]: answer 1 finds entry
                // 1. The entries are set again for each iteration because a served callback is
                // removed. The lambda keeps this, so the bench must stay where it was built.
                bridge_.state().m_dictJobCB[static_cast<std::uint32_t>(i + 1)] = bridge::SessionCallParam(
                    bridge::WeakReceiver(callbackOwner_), [this](const bridge::Value& answer, const bridge::Value&) {
                        if (answer.find("KEY_DATA")) ++answered_;
                    });
            }
        }
    }

    bridge::SessionMgrBridge& bridge() { return bridge_; }
    // Sums over all iterations so far: after 3 of them 30,000 is expected.
    long Releases() const {
        long total = 0;
        for (const auto& job : jobs_) total += job->releases;
        return total;
    }
    long Delivered() const { return answered_ + receiver_->pushes; }

private:
    // Declared first and so destroyed last, after the queue and the bridge that point at these
    // jobs.
    std::vector<std::unique_ptr<BenchJob>> jobs_;
    BenchSession session_;
    // The hook that receives a function drops it without running it, so work posted that way never
    // happens in this bench.
    SessionMgr holder_{SessionMgr::Deps{std::make_unique<BenchHost>(), [](const std::function<void()>&) {}, {}, [] {}}};
    platform::MainLoop loop_{std::make_shared<platform::FakeClock>()};
    platform::NotificationCenter center_;
    // The bridge gets the addresses of the three members above, which therefore have to be
    // declared before it.
    bridge::SessionMgrBridge bridge_{
        bridge::SessionMgrBridge::Deps{&holder_, &loop_, &center_, [](qor::mobile::IAppCore&) {}}};
    std::shared_ptr<PushCounter> receiver_ = std::make_shared<PushCounter>();
    std::shared_ptr<int> callbackOwner_ = std::make_shared<int>(0);
    long answered_ = 0;
};

void ReportPerEvent(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kEvents);
    // The two flags together give time divided by iterations times events: 5 ms for an iteration
    // of 10,000 events shows as 500 ns.
    state.counters["per_event"] = benchmark::Counter(
        static_cast<double>(kEvents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DrainDelivers(benchmark::State& state) {
    DrainBench bench;
    for (auto _ : state) {
        // Refilling the queue and the callback map is kept out of the measured time.
        state.PauseTiming();
        bench.Queue(true);
        state.ResumeTiming();
        bench.bridge().OnHQNotify(0);
    }
    // Checked after the loop, when iterations() is the number really run. A drain that stops early
    // or skips events is reported as an error, not as a good time.
    if (bench.Releases() != state.iterations() * kEvents) state.SkipWithError("a job was not released once");
    if (bench.Delivered() != state.iterations() * kEvents) state.SkipWithError("an event was not delivered");
    ReportPerEvent(state);
}
BENCHMARK(BM_DrainDelivers)->Unit(benchmark::kMicrosecond);

void BM_PopAndRelease(benchmark::State& state) {
    DrainBench bench;
    for (auto _ : state) {
        state.PauseTiming();
        // No callbacks are registered, since this drain calls none and would leave them in the
        // map.
        bench.Queue(false);
        state.ResumeTiming();
        bench.bridge().DrainUnserved(0);
    }
    if (bench.Releases() != state.iterations() * kEvents) state.SkipWithError("a job was not released once");
    ReportPerEvent(state);
}
BENCHMARK(BM_PopAndRelease)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(argc, argv,
                                     {{"Quote drain, 10,000 events", "BM_DrainDelivers", "BM_PopAndRelease", 50.0}});
}
