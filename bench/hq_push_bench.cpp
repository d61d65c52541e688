// Snapshot pushes through the quote maintenance service: 500 maintained stocks in push mode,
// each shown by three views; one iteration applies 1,000 pushes (two per stock) and delivers
// a copy of each to every view. Reported per push and per delivered copy. The baseline is the
// simplest program doing that work on the same bodies: find the stock by market and code in a
// hash map, keep the record as its latest snapshot and hand each view a copy.
#include "BenchRatio.h"

#include "appcore/CCfgINI.h"
#include "marketdata/CHQDataMaintainSvr.h"
#include "testdoubles/FakeAppCore.h"
#include "testdoubles/FakeSession.h"
#include "testdoubles/HQByteBuilders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;

// Times snapshot pushes on their way through the maintenance service to the views, and times a
// plain hash-map version of the same work. Set-up runs outside the timed loop: a temporary
// settings file, subscribed stocks that each get a quote and a tick list, the views' subscriptions
// and one timer call. The loop then hands prepared bodies to the service one at a time; what the
// session received is counted and released while timing is paused. Both benchmarks draw their
// bodies from one generator and report under the same counter names, and main names them as a
// pair.
constexpr int kStocks = 500;
constexpr int kPushes = 1000;
constexpr int kViews = 3;

class BenchCore : public qor::mobile::test::FakeAppCore {
public:
    explicit BenchCore(const std::string& root) : FakeAppCore(root) {
        const std::string path = root + "/sys.ini";
        // The temporary stream is flushed and closed at the end of this statement, so the settings
        // are on disk before CCfgINI is given the path.
        std::ofstream(path) << "[Public]\r\nUseHQDataMaintain=1\r\n[HQ]\r\nHQMaintainMode=2\r\n";
        cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
    }
    // Lends the pointer; the core keeps ownership, so it must outlive whoever holds the result.
    qor::mobile::ILocalCfg* GetSystemCfg() override { return cfg.get(); }
    std::unique_ptr<CCfgINI> cfg;
};

std::string Code(int i) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "%06d", 600000 + i);
    return sz;
}

// Gives back one reference per list entry, so a job found in both lists is released twice. The
// lists are emptied so that a later call cannot release the same entries again.
void ReleaseAll(FakeSession& s) {
    for (FakeJob* job : s.created) job->Release();
    s.created.clear();
    for (auto& event : s.received)
        if (event.pIJob) event.pIJob->Release();
    s.received.clear();
}

// The pushes: two rounds over the stocks, volume and price moving.
std::vector<hqbytes::Bytes> PushBodies() {
    std::vector<hqbytes::Bytes> bodies;
    uint32_t volume = 1000;
    // Whole rounds only: 1000 / 500 gives 2. kPushes has to stay a multiple of kStocks, because
    // the per-push counters multiply by kPushes and not by the number of bodies built here.
    for (int round = 0; round < kPushes / kStocks; ++round) {
        // Raised once per round, so all stocks carry volume 1001 at price 10.00 first, then 1002
        // at 10.01. The two pushes of one stock lie 500 bodies apart.
        ++volume;
        for (int i = 0; i < kStocks; ++i) {
            hqbytes::Snapshot s;
            s.code = Code(i);
            s.volume = volume;
            s.last = 10.0f + 0.01f * static_cast<float>(round);
            s.book.resize(5);
            bodies.push_back(hqbytes::PushBody(hqbytes::SnapshotBytes(s)));
        }
    }
    return bodies;
}

void BM_PushToViews(benchmark::State& state) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/etrade-hqpush-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    {
        // The inner scope destroys the core before its directory is removed below.
        BenchCore core(root);
        INT64 now = 1'796'950'000;
        qor::mobile::IMBClient* client = core.CreateMBClient(16, "HQSession");
        FakeSession* session = core.sessionManager.Session("HQSession");
        // The clock lambda refers to the local variable, so raising it later moves the service's
        // time. Ownership sits in a pointer so that the service can be destroyed ahead of the
        // core.
        auto owned = std::make_unique<CHQDataMaintainSvr>(nullptr, &core, [&now] { return now; });
        CHQDataMaintainSvr& svc = *owned;
        svc.SetOpt("SetCurClient", client);
        std::string list = "[";
        for (int i = 0; i < kStocks; ++i) {
            const std::string code = Code(i);
            svc.SetOpt("SubscribeStock", code.c_str(), 1, 0);
            // The lookup key is code, comma, market, for example "600000,1". The reference
            // obtained here is given back at the end of the loop body, once the quote and tick
            // answers have been fed in.
            CMaintainData* data = svc.FindMaintainData(code + ",1");
            hqbytes::QuoteAnswer a;
            a.descriptor.code = code;
            a.book.resize(5);
            const auto quote = hqbytes::QuoteAnswerBytes(a);
            data->GetNewHq(hqbytes::QuoteRequestBytes(1, code), quote.data(), static_cast<int>(quote.size()), 4650);
            const auto ticks = hqbytes::TickListBytes({{34200, 10.0f, 1, 0, 1}}, nullptr, 0, 1, code);
            data->SetTick(hqbytes::TickRequestBytes(1, code, 0, 50, 0).data(), ticks.data(),
                          static_cast<int>(ticks.size()));
            data->Release();
            // Grows a JSON array, with a comma before every entry but the first:
            // [{"CODE":"600000","SC":1,"LX":0},{"CODE":"600001",...
            list += std::string(i ? "," : "") + R"({"CODE":")" + code + R"(","SC":1,"LX":0})";
        }
        list += "]";
        svc.SetOpt("SubscribeStock", "999999", 1, 0);  // the current stock, left out of the views' subscriptions
        for (int v = 0; v < kViews; ++v)
            svc.SetOpt("MoreSubscribeStock", ("V" + std::to_string(v)).c_str(), list.c_str());
        // The clock moves before the timer call, so the service sees three units more than during
        // the subscriptions.
        now += 3;
        svc.OnTimer(0);
        // Drops the jobs and events left by the set-up; otherwise they would be counted as copies
        // in the first iteration.
        ReleaseAll(*session);

        const std::vector<hqbytes::Bytes> bodies = PushBodies();
        auto* push = static_cast<FakeJob*>(session->CreateJob("CTAJob_Push", 0, 5));
        push->pushType = 111;
        // Forgets the push job without releasing it. ReleaseAll would otherwise release it after
        // the first iteration, while it is still being reused; its release comes after the loop.
        session->created.clear();
        size_t copies = 0;
        for (auto _ : state) {
            for (const auto& body : bodies) {
                push->pushBody.assign(body.begin(), body.end());
                qor::mobile::SESSIONEVENT event{23, session, push};
                benchmark::DoNotOptimize(svc.OnRecvAfter(session, &event));
            }
            // Counting and releasing are bookkeeping of the bench, so they stay out of the time.
            // Clearing here also keeps the received list from growing over the iterations.
            state.PauseTiming();
            for (const auto& event : session->received) copies += event.nEvent == 23 ? 1 : 0;
            ReleaseAll(*session);
            state.ResumeTiming();
        }
        push->Release();
        // The service goes first, while the core, session and clock variable it was given still
        // exist.
        owned.reset();
        // Rate and invert together give time per item: an iteration of 2 ms over 1,000 pushes
        // shows as 2 us per push, and with 3,000 delivered copies as about 0.67 us per copy.
        state.counters["per_push"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPushes,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["per_copy"] =
            benchmark::Counter(static_cast<double>(copies), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        core.Uninit();
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_PushToViews)->Unit(benchmark::kMillisecond);

void BM_BaselineKeepAndCopy(benchmark::State& state) {
    const std::vector<hqbytes::Bytes> bodies = PushBodies();
    std::unordered_map<std::string, hqbytes::Bytes> latest;  // market digit and code
    // Filled beforehand with keys such as "1600000", so the timed loop only looks up and
    // overwrites, and never inserts.
    for (int i = 0; i < kStocks; ++i) latest[std::string(1, '1').append(Code(i))] = hqbytes::Bytes(99, 0);
    std::vector<std::vector<hqbytes::Bytes>> views(kViews);
    size_t copies = 0;
    std::string key;
    for (auto _ : state) {
        for (const auto& body : bodies) {
            // Two length bytes, then at least the 24 record bytes read below: two before the code
            // and its 22-byte field. This also keeps the subtraction in the next check from
            // wrapping.
            if (body.size() < 2 + 24) continue;
            // Low byte first: 0x2C, 0x01 gives 300.
            const size_t length = static_cast<size_t>(body[0] | body[1] << 8);
            if (length > body.size() - 2) continue;
            const uint8_t* record = body.data() + 2;
            const auto* code = reinterpret_cast<const char*>(record + 2);
            key.assign(1, static_cast<char>('0' + record[0]));
            const std::string_view field(code, 22);
            // The code ends at its first zero byte; without one, find returns npos and the full 22
            // characters are used.
            key.append(field.substr(0, field.find('\0')));
            auto it = latest.find(key);
            if (it == latest.end()) continue;
            it->second.assign(record, record + length);
            // Each view gets storage of its own, as a delivered copy would, while the latest
            // record above can reuse its buffer.
            for (auto& view : views) view.emplace_back(record, record + length);
        }
        state.PauseTiming();
        for (auto& view : views) {
            copies += view.size();
            view.clear();
        }
        state.ResumeTiming();
    }
    state.counters["per_push"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPushes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_copy"] =
        benchmark::Counter(static_cast<double>(copies), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BaselineKeepAndCopy)->Unit(benchmark::kMillisecond);

}  // namespace

// The names must match the registered functions exactly: first the measured one, then its
// baseline.
int main(int argc, char** argv) {
    return benchratio::runWithRatios(argc, argv,
                                     {{"1,000 pushes to 3 views", "BM_PushToViews", "BM_BaselineKeepAndCopy"}});
}
