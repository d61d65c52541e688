// Named-query round trips per second on loopback: a 9803 call through the engine (job made by
// the engine, request framed and enciphered by the engine's peer, the answer matched, checked
// and delivered to a synchronous queue) against a plain framed ping-pong of the same frame
// over a blocking socket. Both talk to the same loopback engine server, so the ratio is what
// the engine adds to one exchange.
#include "BenchRatio.h"

#include "engineserver/EngineServer.h"
#include "loopbackio/LoopbackIo.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAJob_InetTQL.h"
#include "zediv/CTAPeerBase.h"
#include "zediv/NamedQueryCodec.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using qor::zediv::CDUZodava;
using qor::zediv::CTAClient;
using qor::zediv::CTAFamily;
using qor::zediv::CTAJob_InetTQL;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;

// Both benchmarks use this name and the 64-byte body below, so the frames they exchange carry the
// same payload.
constexpr char kCall[] = "QOR.Echo";
const std::string kBody(64, 'q');

std::string LoadBody() {
    std::string body(25, '\0');
    body[1] = 100;  // maximum load 100, current 0
    return body;
}

// Scripts the same answers for either benchmark: 64 bytes for the query command and the load body
// for 9900, so neither gains from a shorter reply.
void ScriptServer(engineserver::EngineServer& server) {
    engineserver::Reply pong;
    pong.body = std::string(64, 'p');
    server.script(CTAJob_InetTQL::kCommand, pong);
    engineserver::Reply load;
    load.body = LoadBody();
    server.script(9900, load);
}

void BM_EngineNamedQueryRoundTrip(benchmark::State& state) {
    // Declared first, so it is destroyed last, and its port is known before the configuration text
    // is put together.
    engineserver::EngineServer server;
    ScriptServer(server);
    const std::string config = "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/><ClusterGroup>"
                               "<Cluster ID=\"300\"><Host ID=\"1\" Name=\"bench\" Addr=\"127.0.0.1\" Port=\"" +
        std::to_string(server.port()) + "\"/></Cluster></ClusterGroup></DUZodava>";
    qor::zediv::Engine* facade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    facade->StartupEx(nullptr, 0);
    // The 300 names the cluster in the configuration above. The cast to the concrete client is
    // needed for GetCurrentPeer and DetachPeer in the teardown.
    auto* client = dynamic_cast<CTAClient*>(facade->CreateClient("CT_INET", 300));
    auto* sync = static_cast<CTASkepJobQueue*>(facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
    // Connecting is a job of its own, run before the loop so that its cost stays out of the timed
    // part.
    IJob* open = facade->CreateJob(client, "CTAJob_Open", 0, 0, 0, sync);
    open->Execute();
    // Starts at -1, so a Get that stores nothing counts as a failure and not as the success value
    // 0.
    int error = -1;
    open->Get("ErrType", &error);
    open->Release();
    // SkipWithError does not leave the function, so the teardown below still runs after a failed
    // connect.
    if (error != 0) state.SkipWithError("connect failed");
    for (auto _ : state) {
        if (error != 0) break;
        // Each iteration makes and releases its own job, so the figure includes job creation as
        // well as the exchange.
        IJob* job = facade->CreateJob(client, "CTAJob_InetTQL", 0, 0, 0, sync);
        job->Set("Name", kCall);
        job->Set("Body", static_cast<LPCVOID>(kBody.data()), static_cast<int>(kBody.size()));
        job->Execute();
        int type = -1;
        job->Get("ErrType", &type);
        // Released before the type is tested, so the failing path lets go of the job too.
        job->Release();
        if (type != 0) {
            state.SkipWithError("call failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // The pointer is fetched before DetachPeer, then the peer is closed and its reference dropped,
    // all while the engine is still running.
    if (qor::zediv::CTAPeerBase* peer = client->GetCurrentPeer(); peer != nullptr) {
        client->DetachPeer();
        peer->Close(0, 0, nullptr, TRUE);
        peer->DelRefCaller();
    }
    // The engine stops before the queue and the client are released; the facade made them, so it
    // goes last.
    facade->ShutdownEx(5);
    sync->Release();
    client->Release();
    facade->ClearupEx();
    facade->Release();
}
// Real time counts the wait for the server's answer. It also adds "/real_time" to the reported
// name, which main relies on.
BENCHMARK(BM_EngineNamedQueryRoundTrip)->UseRealTime();

// The request frame the engine sends for the call, without packing.
std::string PlainRequest(std::uint32_t transId) {
    const std::string option = *qor::zediv::namedquery::BuildOptionPart(kCall, "");
    // The frame is header, option part, then body, so the total is kInetHeader plus the option's
    // size plus 64.
    const int total = CTAFamily::kInetHeader + static_cast<int>(option.size() + kBody.size());
    std::string frame(static_cast<size_t>(total), '\0');
    auto* data = reinterpret_cast<BYTE*>(frame.data());
    // Points into the frame's own buffer, so the header and packing writers fill the string in
    // place.
    qor::zediv::CTAMessage msg{data, total, static_cast<int>(kBody.size())};
    CTAFamily::WriteRequestHeader(CTAFamily::kInet, msg, 11, 0, transId, static_cast<int>(option.size()),
                                  CTAJob_InetTQL::kCommand);
    // Both replacements swap in exactly as many bytes as they take out, so the frame keeps the
    // length given to msg.
    frame.replace(CTAFamily::kInetHeader, option.size(), option);
    frame.replace(CTAFamily::kInetHeader + option.size(), kBody.size(), kBody);
    CTAFamily::WritePacking(CTAFamily::kInet, msg, 0, 0, static_cast<int>(kBody.size()),
                            static_cast<int>(kBody.size()));
    return frame;
}

void BM_PlainFramedPingPong(benchmark::State& state) {
    engineserver::EngineServer server;
    ScriptServer(server);
    const int fd = loopback::connectTo("127.0.0.1", server.port());
    // TCP_NODELAY sends each small request at once instead of holding it back to join later data.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    std::uint32_t transId = 0;
    std::string head;
    std::string rest;
    for (auto _ : state) {
        // The frame is built inside the timed loop, as the engine also builds one per call. The
        // first transaction id is 1.
        if (!loopback::writeAll(fd, PlainRequest(++transId)) ||
            !loopback::readExact(fd, CTAFamily::kInetHeader, &head)) {
            state.SkipWithError("exchange failed");
            break;
        }
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
        // The header has a fixed size and is read first, because it tells how long the whole frame
        // is.
        const unsigned length = CTAFamily::GetPacketLength(CTAFamily::kInet, 0, bytes);
        // The length includes the header: a frame of kInetHeader + 64 bytes leaves 64 to read, and
        // a header alone skips the second read.
        if (length > CTAFamily::kInetHeader && !loopback::readExact(fd, length - CTAFamily::kInetHeader, &rest)) {
            state.SkipWithError("answer cut short");
            break;
        }
        benchmark::DoNotOptimize(rest.data());
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
}
BENCHMARK(BM_PlainFramedPingPong)->UseRealTime();

}  // namespace

// The two names must match the registered benchmarks, suffix included, for the ratio to find its
// figures.
int main(int argc, char** argv) {
    return benchratio::runWithRatios(
        argc, argv,
        {{"named query vs plain framed ping-pong", "BM_EngineNamedQueryRoundTrip/real_time",
          "BM_PlainFramedPingPong/real_time", 4.0}});
}
