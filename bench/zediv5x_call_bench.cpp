// TC function calls per second on loopback: through the engine (a TCV5 function call on a 5X
// client, its TC steps on the engine peer, waited for on a synchronous queue) against the same
// call made by a TC client directly on its own TC peer. Both ask the loopback TC server for a
// one-page answer of one row; both callers block until the call completes. The engine's road
// has two more thread hops (the engine's worker runs the send, the TC model's worker the TC
// completion, the engine's worker the delivery): its budget is three times.
#include "BenchRatio.h"
#include "ix/CIXDict.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcJob.h"
#include "tcapi/CTcPeer.h"
#include "tcapi/tests/TcTestHome.h"
#include "tcserver/TcServer.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAPeer.h"
#include "zediv/CTASkepJobQueue.h"
#include "zediv5x/CTAClient5X.h"
#include "zediv5x/Zediv5xRegistration.h"
#include "zediv5x/tests/TcLoopback.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qor::zediv::CTAPeer;
using qor::zediv::IJob;

void ScriptAnswer(tcserver::TcServer& server) {
    tcserver::Reply reply;
    reply.body = zediv5xtest::CallBody(zediv5xtest::Page(1, {"row|1|"}), false);
    server.script(4000, reply);
}

void AddCallStructs(CTcClient* client) {
    CTcDict* dict = client->GetFuncDict(2);
    zediv5xtest::AddCallStructs(dict->GetDict());
    dict->Release();
}

void BM_TcV5FuncCallThroughThe5XClient(benchmark::State& state) {
    TcTestHome home;
    tcserver::TcServer server;
    ScriptAnswer(server);
    qor::zediv::RegisterZediv5X();
    const std::string config = "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"YES\"/>"
                               "<ClusterGroup><Cluster ID=\"300\"/></ClusterGroup></DUZodava>";
    qor::zediv::Engine* facade = qor::zediv::CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()),
                                                                       home.HomeDir().c_str(), "");
    facade->StartupEx(nullptr, 0);
    auto* client = dynamic_cast<qor::zediv::CTAClient5X*>(facade->CreateClient("CT_5X", 300));
    auto* sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
    auto* peer = new CTAPeer(facade->GetEngine());
    peer->SetFamily(client->GetFamily(), client->GetFamilyVersion(), client->GetHeaderTag());
    if (!zediv5xtest::ConnectPeer(peer, server.port()) || client->GetTcClient() == nullptr) {
        state.SkipWithError("no connection");
    } else {
        client->AttachPeer(peer, nullptr);
        client->AttachEnginePeer(peer);
        client->GetTcClient()->SetStatus(CTcClient::kLoggedIn);
        AddCallStructs(client->GetTcClient());
        for (auto _ : state) {
            IJob* job = facade->CreateJob(client, "CTAJob_TCV5_FuncCall", 0, 0, 0, sync);
            job->Set("FuncType", 2);
            job->Set("FuncID", 500);
            job->Set("ParamString", 20, "x", 0);
            job->Execute();
            int type = -1;
            job->Get("ErrType", &type);
            job->Release();
            if (type != 0) {
                state.SkipWithError("call failed");
                break;
            }
        }
        client->AttachEnginePeer(nullptr);
        client->DetachPeer();
    }
    peer->Close(0, 0, nullptr, TRUE);
    peer->DelRefCaller();
    facade->ShutdownEx(5);
    sync->Release();
    client->Release();
    facade->ClearupEx();
    facade->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TcV5FuncCallThroughThe5XClient)->UseRealTime();

// A TC job whose caller blocks until it completes, as the engine's synchronous queue does.
class WaitedJob : public CTcJob {
public:
    WaitedJob(CTcCliModel* model, CTcClient* client, const CTcParameterSet* params)
        : CTcJob(model, client, kFunctionCall, 0, 2, 500, params, kNoConnCheck | kDeferRun) {}
    void OnCompleted() override {
        AddRef();
        CTcJob::OnCompleted();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        DelRef();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    bool done_ = false;
};

void BM_TcFuncCallByTheTcClient(benchmark::State& state) {
    TcTestHome home;
    tcserver::TcServer server;
    ScriptAnswer(server);
    auto model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 0, home.Host());
    model->Startup(nullptr, 0);
    CTcClient* client = model->CreateClient(0);
    auto* peer = new CTcPeer(model.get(), 1);
    peer->SetClient(client);
    client->AttachPeer(peer, nullptr);
    if (!zediv5xtest::ConnectPeer(peer, server.port())) {
        state.SkipWithError("no connection");
    } else {
        client->SetStatus(CTcClient::kLoggedIn);
        AddCallStructs(client);
        CTcParameterSet params;
        params.SetString(20, "x");
        for (auto _ : state) {
            auto* job = new WaitedJob(model.get(), client, &params);
            job->RunStep();
            job->wait();
            const DWORD type = job->GetErrorType();
            job->DelRef();
            if (type != 0) {
                state.SkipWithError("call failed");
                break;
            }
        }
    }
    peer->Close(0, 0, nullptr, TRUE);
    client->AttachPeer(nullptr, nullptr);
    peer->SetClient(nullptr);
    peer->DelRefCaller();
    model->DestroyClient(client);
    model->Cleanup();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TcFuncCallByTheTcClient)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(
        argc, argv,
        {{"TCV5 function call, 5X client vs TC client", "BM_TcV5FuncCallThroughThe5XClient/real_time",
          "BM_TcFuncCallByTheTcClient/real_time", 3.0}});
}
