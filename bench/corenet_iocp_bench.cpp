// Echo round trips and throughput through the core's completion ports, against a plain
// epoll loop doing the same on one socket (the baseline). Both talk to the same loopback
// echo server. The round trip also runs with TCP_NODELAY set directly on the socket, to
// show whether the completion ports' choice to leave Nagle on costs anything for
// request/answer traffic.
#include "BenchRatio.h"

#include "loopbackio/LoopbackIo.h"
#include "net/IocpApi.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each benchmark builds one client, whose constructor connects to a single echo server shared by
// the whole process, and RunEcho then passes a block of the argument's size through that
// connection once per iteration. The clients have no common base; the template needs only an
// echo(out, in) that returns false on failure. The completion-port client posts one operation and
// collects its completion before posting the next, while the epoll client calls send and recv
// directly and sleeps only when recv has nothing to give.
loopback::Listener& EchoServer() {
    static loopback::Listener server([](int fd) {
        int one = 1;
        // Turns Nagle off on the server's side, so the echo is not held back there and the
        // client's own setting is what differs.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::vector<char> buf(1 << 16);
        for (;;) {
            const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
            // The test on n comes first: at 0 (peer closed) or -1 (error) the handler returns
            // before a negative count could be converted to a huge string length.
            if (n <= 0 || !loopback::writeAll(fd, std::string(buf.data(), static_cast<std::size_t>(n)))) return;
        }
    });
    return server;
}

sockaddr_in EchoAddr() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(EchoServer().port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

struct IocpClient {
    CIocpInst* inst = nullptr;
    int socket = -1;

    explicit IocpClient(bool noDelay) {
        int error = 0;
        inst = CreateIocpInst(nullptr, 0, 0, 1, &error);
        socket = IocpSocketV4(TRUE, &error);
        // Set before the connect, so it already holds for the first block sent.
        if (noDelay) {
            int one = 1;
            setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        }
        // Association comes before the connect, because wait() collects the connect's completion
        // from this instance's queue.
        IocpAssociate(socket, inst, this, &error);
        sockaddr_in addr = EchoAddr();
        IOCP_OVERLAPPED ov{};
        IocpConnectEx(socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr), &ov, &error);
        wait();
    }
    ~IocpClient() {
        IocpCloseSocket(socket);
        DestroyIocpInst(inst);
    }
    // Takes the next completion from the queue, waiting up to 5000 ms, and returns only its byte
    // count. Key and overlapped pointer are ignored, which works because there is one operation
    // outstanding at a time.
    DWORD wait() {
        DWORD bytes = 0;
        void* key = nullptr;
        IOCP_OVERLAPPED* ov = nullptr;
        int error = 0;
        IocpGetQueuedStatus(inst, &bytes, &key, &ov, 5000, &error);
        return bytes;
    }
    // Sends the block and reads its echo back.
    bool echo(std::vector<char>& out, std::vector<char>& in) {
        int error = 0;
        std::size_t sent = 0;
        // A completion may cover part of the block. If the first of 65536 bytes reports 40000, the
        // next buffer is the remaining 25536 bytes from offset 40000.
        while (sent < out.size()) {
            IOCP_BUF buf{static_cast<ULONG>(out.size() - sent), out.data() + sent};
            IOCP_OVERLAPPED ov{};
            IocpSendEx(socket, &buf, &ov, &error);
            const DWORD n = wait();
            if (n == 0) return false;
            sent += n;
        }
        std::size_t got = 0;
        // Reading starts after the whole block is sent, so the early part of the echo waits in the
        // socket buffers. in must be at least as long as out; RunEcho makes them equal.
        while (got < out.size()) {
            IOCP_BUF buf{static_cast<ULONG>(in.size() - got), in.data() + got};
            IOCP_OVERLAPPED ov{};
            IocpRecvEx(socket, &buf, &ov, &error);
            const DWORD n = wait();
            if (n == 0) return false;
            got += n;
        }
        return true;
    }
};

struct EpollClient {
    int epoll = -1;
    int socket = -1;

    EpollClient() {
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr = EchoAddr();
        // Non-blocking: the connect is still in progress when it returns.
        (void)connect(socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        epoll = epoll_create1(0);
        epoll_event ev{};
        ev.events = EPOLLOUT;
        // Registers the socket once; waitFor() later uses EPOLL_CTL_MOD, which fails on a
        // descriptor that was never added.
        epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &ev);
        epoll_wait(epoll, &ev, 1, 5000);
    }
    ~EpollClient() {
        close(socket);
        close(epoll);
    }
    // The registration is level-triggered, so data that arrives between a failed recv and this
    // wait still ends the wait at once.
    void waitFor(unsigned events) {
        epoll_event ev{};
        ev.events = events;
        epoll_ctl(epoll, EPOLL_CTL_MOD, socket, &ev);
        epoll_wait(epoll, &ev, 1, 5000);
    }
    bool echo(std::vector<char>& out, std::vector<char>& in) {
        std::size_t sent = 0, got = 0;
        while (got < out.size()) {
            if (sent < out.size()) {
                // A send that would block returns -1 and leaves sent unchanged, so the same bytes
                // are offered again on the next pass. MSG_NOSIGNAL turns a broken connection into
                // an error return instead of a SIGPIPE.
                const ssize_t n = send(socket, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n > 0) sent += static_cast<std::size_t>(n);
            }
            const ssize_t n = recv(socket, in.data() + got, in.size() - got, 0);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n == 0) {
                return false;
            } else {
                // EPOLLOUT is asked for only while bytes remain to be sent. An idle socket is
                // nearly always writable, so asking for it later would wake the loop continuously
                // until the echo arrived.
                waitFor(sent < out.size() ? EPOLLIN | EPOLLOUT : EPOLLIN);
            }
        }
        return true;
    }
};

template <typename Client>
void RunEcho(benchmark::State& state, Client& client) {
    std::vector<char> out(static_cast<std::size_t>(state.range(0)), 'e'), in(out.size());
    for (auto _ : state) {
        if (!client.echo(out, in)) {
            state.SkipWithError("echo failed");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
    }
    // Doubled because each byte travels out and back: a 64-byte block counts as 128 bytes per
    // iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

void BM_IocpEcho(benchmark::State& state) {
    IocpClient client(false);
    RunEcho(state, client);
}

void BM_IocpEchoNoDelay(benchmark::State& state) {
    IocpClient client(true);
    RunEcho(state, client);
}

void BM_EpollEcho(benchmark::State& state) {
    EpollClient client;
    RunEcho(state, client);
}

}  // namespace

BENCHMARK(BM_IocpEcho)->Arg(64)->Arg(1 << 16);
BENCHMARK(BM_IocpEchoNoDelay)->Arg(64);
BENCHMARK(BM_EpollEcho)->Arg(64)->Arg(1 << 16);

int main(int argc, char** argv) {
    // The argument becomes part of the benchmark's name, so 1 << 16 appears here as /65536. Both
    // 64-byte runs use the same baseline, which makes their ratios directly comparable.
    return benchratio::runWithRatios(argc, argv,
                                     {{"echo 64 bytes", "BM_IocpEcho/64", "BM_EpollEcho/64"},
                                      {"echo 64 bytes, TCP_NODELAY", "BM_IocpEchoNoDelay/64", "BM_EpollEcho/64"},
                                      {"echo 64 KiB", "BM_IocpEcho/65536", "BM_EpollEcho/65536"}});
}
