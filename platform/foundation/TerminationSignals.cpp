#include "foundation/TerminationSignals.h"

#include "foundation/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// The write end of the pipe for the handler, which can reach nothing else; -1 when no
// object is installed.
std::atomic<int> signalPipe{-1};

void onTerminationSignal(int signal) {
    const int saved = errno;
    const int fd = signalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(MainLoop& loop, Handler handler, std::vector<int> signals)
    : handler_(std::move(handler)), signals_(std::move(signals)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        Log::warning("termination signals not taken: ", std::error_code(errno, std::generic_category()).message());
        return;
    }
    watch_ = loop.watch(pipe_[0], IoReadable, [this](unsigned) { drain(); });
    if (!watch_.active()) {
        Log::warning("termination signals not taken: the loop cannot watch their pipe");
        return;
    }
    signalPipe.store(pipe_[1]);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    previous_.resize(signals_.size());
    for (std::size_t i = 0; i < signals_.size(); ++i) {
        ::sigaction(signals_[i], nullptr, &previous_[i]);
        // A signal ignored on entry (nohup, a job a script put in the background) stays ignored.
        if (previous_[i].sa_handler != SIG_IGN) ::sigaction(signals_[i], &action, nullptr);
    }
    installed_ = true;
}

TerminationSignals::~TerminationSignals() {
    if (installed_) {
        for (std::size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &previous_[i], nullptr);
        signalPipe.store(-1);
    }
    watch_.remove();
    for (const int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(pipe_[0], bytes, sizeof bytes);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            Log::info("signal ", static_cast<int>(bytes[i]), ": ending");
            if (handler_) handler_(bytes[i]);
        }
    }
}

}  // namespace platform
