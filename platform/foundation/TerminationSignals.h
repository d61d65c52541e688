#pragma once
// Turns the signals that ask a program to end (SIGTERM from a desktop log-out or a
// supervisor, SIGHUP when its terminal goes, SIGINT from Ctrl-C) into a call on the main
// loop, so that the program ends its own orderly way (sessions logged out, files saved)
// rather than where the signal finds it. The handler only writes the signal's number to a
// pipe the loop watches; the call runs on the loop's thread.
//
// Each signal is taken once: its handler gives way to the default on entry, so a second one
// of the same kind ends a program whose orderly end hangs. One object at a time per process
// (signal dispositions are process-wide); its destruction puts the previous handlers back.
// Main thread only.

#include "foundation/MainLoop.h"

#include <csignal>
#include <functional>
#include <vector>

namespace platform {

class TerminationSignals {
public:
    using Handler = std::function<void(int signal)>;

    // Takes `signals` for `handler`, called on `loop` with the signal's number. Nothing is
    // taken when the pipe or the loop's watch cannot be made (installed() then says so).
    TerminationSignals(MainLoop& loop, Handler handler, std::vector<int> signals = {SIGTERM, SIGHUP, SIGINT});
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool installed() const { return installed_; }

private:
    void drain();

    Handler handler_;
    std::vector<int> signals_;
    std::vector<struct sigaction> previous_;
    int pipe_[2] = {-1, -1};
    ScopedWatch watch_;
    bool installed_ = false;
};

}  // namespace platform
