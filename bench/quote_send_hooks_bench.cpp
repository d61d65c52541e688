// One quote request's send path through the utility services' hooks to the engine hand-off,
// and its answer back through them: the quote rights check (a rule that lets it pass), the
// error service, and the more-link service's queue, send window and answer-time ring. The
// baseline walks the same session without hooks. Reported per request.
#include "appcore/CCfgJson.h"
#include "services/CErrorService.h"
#include "services/CHQRightCtrl.h"
#include "services/CMoreLinkSvc.h"
#include "services/UtilityServices.h"
#include "testdoubles/FakeAppCore.h"
#include "testdoubles/FakeJob.h"
#include "testdoubles/FakeSession.h"
#include "testsupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using qor::mobile::IEventHook;
using qor::mobile::SESSIONEVENT;
using qor::mobile::test::FakeJob;

constexpr const char* kBenchRules = R"({"HQ":{"UseReqLimit":1},"HQRightCtrl":{
  "TargetRight":{"0":{"Right":"A","Relation":1}},
  "RightToSetCode":[{"Right":"A1","Target":0,"SetCodes":"1","TipInfo":"t"}]}})";

class BenchCore : public qor::mobile::test::FakeAppCore {
public:
    explicit BenchCore(const std::string& root) : FakeAppCore(root) {
        const std::string path = std::string(GetHomePath()) + "syscfg.json";
        std::ofstream(path) << kBenchRules;
        cfg = std::make_unique<CCfgJson>(qor::mobile::CfgType_Json, path.c_str(), false, true);
        RegisterUtilityServices(this);
    }
    qor::mobile::ILocalCfg* GetSystemCfg() override { return cfg.get(); }
    std::unique_ptr<CCfgJson> cfg;
};

// Walks its hooks as a session does and keeps nothing, so a long run stays flat.
class HookSession : public qor::mobile::test::FakeSession {
public:
    HookSession() : FakeSession("HQSession", nullptr) {}
    int Execute(qor::zediv::IJob* job) override {
        SESSIONEVENT event{qor::mobile::Event_SendBefore, this, job};
        for (IEventHook* hook : hooks)
            if (hook->OnSendBefore(this, &event) == 1) return 0;
        job->Execute();
        return 0;
    }
    void RecvJob(SESSIONEVENT* event, int) override {
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
            if ((*it)->OnRecvAfter(this, event) == 1) return;
    }
    std::vector<IEventHook*> hooks;
};

struct Rig {
    platform::test::TempDir dir{"sendhooks"};
    BenchCore core{dir.path().string()};
    INT64 nowMs = 1'800'000'000'000;
    HookSession session;
    std::unique_ptr<CHQRightCtrl> rights;
    std::unique_ptr<CErrorService> errors;
    std::unique_ptr<CMoreLinkSvc> links;
    FakeJob* job = new FakeJob("CTAJob_Redirect", 0, 5);
    std::string body = std::string(42, '\0');

    explicit Rig(bool withHooks) {
        body[0] = static_cast<char>(4650 & 0xFF);
        body[1] = static_cast<char>(4650 >> 8);
        body[2] = 1;
        body.replace(4, 6, "600000");
        job->reqNo = 4650;
        job->target = 0;
        if (!withHooks) return;
        rights = std::make_unique<CHQRightCtrl>(nullptr, &core);
        errors = std::make_unique<CErrorService>(&core);
        links = std::make_unique<CMoreLinkSvc>(nullptr, &core, [this] { return nowMs; });
        // Ordered by type as a session keeps them.
        session.hooks = {errors.get(), rights.get(), links.get()};
        session.CommitLoginSuccess();
        links->OnSessionLoginSuccess(&session);
    }
    ~Rig() { job->Release(); }

    void Round() {
        job->sets.clear();
        job->gets.clear();
        job->Set("Body", static_cast<const void*>(body.data()), static_cast<int>(body.size()));
        session.Execute(job);
        nowMs += 20;
        SESSIONEVENT answer{qor::mobile::Event_JobAns, &session, job};
        session.RecvJob(&answer, 0);
    }
};

void BM_QuoteRequestThroughServices(benchmark::State& state) {
    Rig rig(true);
    for (auto _ : state) rig.Round();
    if (rig.links->GetSendPendingNum() != 0) state.SkipWithError("the send window leaked");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuoteRequestThroughServices);

void BM_QuoteRequestBare(benchmark::State& state) {
    Rig rig(false);
    for (auto _ : state) rig.Round();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuoteRequestBare);

}  // namespace

BENCHMARK_MAIN();
