// Moving a 50 MB file through the server's file store on loopback: an upload (head, windowed
// blocks, end) and a resumable download (header, blocks written to the sandbox, MD5 check,
// rename) through the engine, each against the floor of the same work done plainly: one MD5
// of the file plus one copy of its bytes through a loopback TCP socket.
#include "BenchRatio.h"

#include "clib/ClibMD5.h"
#include "engineserver/EngineServer.h"
#include "engineserver/RemoteFileStore.h"
#include "loopbackio/LoopbackIo.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPeerBase.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using qor::zediv::CDUZodava;
using qor::zediv::CTAClient;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;

// 50 * 1,048,576 = 52,428,800 bytes, which still fits the int length that the MD5 call takes.
constexpr std::size_t kFileSize = 50u << 20;
// The file is exactly 1,600 blocks of this size. The type is 16 bits wide, so a block of 65,536
// would not fit.
constexpr std::uint16_t kStoreBlock = 32768;

const std::string& FileContent() {
    static const std::string content = [] {
        std::string data(kFileSize, '\0');
        // The fixed start value gives the same bytes on every run, with the unsigned arithmetic
        // wrapping at 32 bits. The top byte is used because the low bits of such a generator
        // repeat after short periods. The first step gives x = 3554416254 and so the byte 211.
        std::uint32_t x = 12345;
        for (char& c : data) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        return data;
    }();
    return content;
}

// An engine with one INET client connected to the loopback store, its home in a temporary
// folder holding "tmp/up.bin".
class Session {
public:
    // The server is given its content and answers first, then the engine is started with the
    // server's port, and last an open job connects the client. A failed connection is only
    // recorded, so callers have to ask connected().
    Session() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zediv-transfer-XXXXXX";
        home_ = ::mkdtemp(pattern);
        fs::create_directories(home_ / "tmp");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any upload reads it.
        std::ofstream(home_ / "tmp" / "up.bin", std::ios::binary) << FileContent();
        // The store separates the two parts of the key with '|', while the download job names the
        // same file "bench/down.bin".
        store_.put("bench|down.bin", FileContent());
        server_.keepRequests(false);
        server_.respond(9803, store_.responder());
        engineserver::Reply load;
        load.body = std::string(25, '\0');
        load.body[1] = 100;
        server_.script(9900, load);
        const std::string config = "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/><ClusterGroup>"
                                   "<Cluster ID=\"300\"><Host ID=\"1\" Name=\"bench\" Addr=\"127.0.0.1\" Port=\"" +
            std::to_string(server_.port()) + "\"/></Cluster></ClusterGroup></DUZodava>";
        facade_ = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), home_.c_str(), "");
        facade_->StartupEx(nullptr, 0);
        client_ = dynamic_cast<CTAClient*>(facade_->CreateClient("CT_INET", 300));
        client_->Set("JobTimeOut", 120000);
        sync_ = static_cast<CTASkepJobQueue*>(facade_->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
        // The job runs on the synchronous queue, so Execute returns once it has completed and the
        // error type can be read on the next line.
        IJob* open = facade_->CreateJob(client_, "CTAJob_Open", 0, 0, 0, sync_);
        open->Execute();
        open->Get("ErrType", &connectError_);
        open->Release();
    }
    // The teardown order matters: the peer is detached, closed and dropped, the engine is shut
    // down, and only then are the queue and the client released. The facade goes last, since the
    // steps before it still call it, and the folder is deleted once the engine is gone.
    ~Session() {
        // Without a connection there may be no current peer. The pointer is taken before
        // DetachPeer because Close and DelRefCaller still need it afterwards.
        if (qor::zediv::CTAPeerBase* peer = client_->GetCurrentPeer(); peer != nullptr) {
            client_->DetachPeer();
            peer->Close(0, 0, nullptr, TRUE);
            peer->DelRefCaller();
        }
        facade_->ShutdownEx(5);
        sync_->Release();
        client_->Release();
        facade_->ClearupEx();
        facade_->Release();
        std::error_code error;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        fs::remove_all(home_, error);
    }

    // This tells how the open job in the constructor ended, not whether the connection is still
    // up.
    bool connected() const { return connectError_ == 0; }
    // The job's error type once delivered.
    int run(LPCSTR lpszClass, LPCSTR remote, LPCSTR local) {
        IJob* job = facade_->CreateJob(client_, lpszClass, 0, 0, 0, sync_);
        // The class names are compared as strings, not as pointers. An upload passes a fourth
        // TFSParam argument and a RateControl value that the download does without.
        if (std::string(lpszClass) == "CTAJob_TFSUpLoadEx") {
            job->Set("TFSParam", remote, local, 1);
            job->Set("RateControl", 37);
        } else {
            job->Set("TFSParam", remote, local);
        }
        job->Execute();
        // Starting from -1 means that a job that reports no error type counts as failed, since
        // both callers accept only 0.
        int type = -1;
        job->Get("ErrType", &type);
        job->Release();
        return type;
    }
    // Clears the previous round's result so that each download starts without a finished file in
    // place. On the first round there is nothing to remove, and that is not an error.
    void removeDownload() {
        std::error_code error;
        fs::remove(home_ / "tmp" / "down.bin", error);
    }

private:
    fs::path home_;
    engineserver::EngineServer server_;
    engineserver::RemoteFileStore store_{kStoreBlock};
    qor::zediv::Engine* facade_ = nullptr;
    CTAClient* client_ = nullptr;
    CTASkepJobQueue* sync_ = nullptr;
    // It starts as a failure, so connected() is true only after the open job has reported 0.
    int connectError_ = -1;
};

// Building the session, with its 50 MB file and the connection, is not timed. Each round sends the
// same local file to the same remote name.
void BM_EngineUpload50MB(benchmark::State& state) {
    Session session;
    if (!session.connected()) state.SkipWithError("connect failed");
    for (auto _ : state) {
        if (!session.connected()) break;
        if (session.run("CTAJob_TFSUpLoadEx", "bench/up.bin", "up.bin") != 0) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
// The transfer runs largely on other threads, so wall time is measured instead of the calling
// thread's CPU time. This also adds "/real_time" to the benchmark's name.
BENCHMARK(BM_EngineUpload50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineDownload50MB(benchmark::State& state) {
    Session session;
    if (!session.connected()) state.SkipWithError("connect failed");
    for (auto _ : state) {
        if (!session.connected()) break;
        // The clock is stopped while the old file is deleted, so only the transfer is measured.
        state.PauseTiming();
        session.removeDownload();
        state.ResumeTiming();
        if (session.run("CTAJob_TFSDownLoadEx", "bench/down.bin", "down.bin") != 0) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_EngineDownload50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the file's MD5, then its bytes written through a loopback socket to a reader
// that takes them all.
void BM_Md5PlusSocketCopy50MB(benchmark::State& state) {
    const std::string& content = FileContent();
    loopback::Listener sink([](int fd) {
        std::string buffer(65536, '\0');
        std::size_t received = 0;
        // The reader counts bytes instead of waiting for the end of the stream, because the sender
        // keeps its socket open for the reply. If the connection ends early no reply is sent, and
        // the sender's read then fails.
        while (received < kFileSize) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) return;
            received += static_cast<std::size_t>(n);
        }
        // The one-byte reply tells the sender that everything was read. Without it a round could
        // end with data still in the socket buffers.
        loopback::writeAll(fd, "k");
    });
    for (auto _ : state) {
        // An MD5 in hex takes 32 digits, plus one byte for the terminator.
        char hex[33];
        clibMD5ToHex(content.data(), static_cast<int>(content.size()), hex);
        benchmark::DoNotOptimize(hex);
        // Each round opens its own connection, so connection setup is part of the floor.
        const int fd = loopback::connectTo("127.0.0.1", sink.port());
        std::string ack;
        // The tests stop at the first failure, so nothing is written to a bad descriptor, and the
        // failure path closes only one that was opened.
        if (fd < 0 || !loopback::writeAll(fd, content) || !loopback::readExact(fd, 1, &ack)) {
            state.SkipWithError("copy failed");
            if (fd >= 0) ::close(fd);
            break;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_Md5PlusSocketCopy50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The names must carry the "/real_time" suffix to match the registered benchmarks. Both
    // transfers share one baseline and a budget of eight times its time.
    return benchratio::runWithRatios(argc, argv,
                                     {{"upload 50 MB vs MD5 + socket copy", "BM_EngineUpload50MB/real_time",
                                       "BM_Md5PlusSocketCopy50MB/real_time", 8.0},
                                      {"download 50 MB vs MD5 + socket copy", "BM_EngineDownload50MB/real_time",
                                       "BM_Md5PlusSocketCopy50MB/real_time", 8.0}});
}
