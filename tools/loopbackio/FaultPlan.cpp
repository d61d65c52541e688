/*
 * Scripts how a loopback server misbehaves and supplies the tables of cases that tests run. A
 * FaultPlan hands out one fault per accepted connection through next. A FaultyConnection then
 * applies it: take counts a request and says whether to go on, and answer sends, delays, holds
 * back or replaces the bytes. From both, false means that the caller must close the connection, as
 * nothing here closes a descriptor.
 */
#include "loopbackio/FaultPlan.h"

#include "loopbackio/LoopbackIo.h"

#include <ostream>
#include <poll.h>
#include <random>
#include <sys/socket.h>

namespace loopback {

namespace {

constexpr int kTrickleGapMs = 3;
// The length of the noise; the fault of the same name is scoped by its enum class, so the two
// don't clash.
constexpr std::size_t kRandomBytes = 64;
// Seven bytes and the terminating NUL, which answer leaves out by giving the length.
constexpr char kStray[] = "\x07stray!";

}  // namespace

const char* faultName(Fault fault) {
    switch (fault) {
    case Fault::kNone: return "none";
    case Fault::kAcceptClose: return "accept and close";
    case Fault::kCloseAfterRequest: return "close after the request";
    case Fault::kCloseMidAnswer: return "close mid-answer";
    case Fault::kSilent: return "silent";
    case Fault::kLate: return "late";
    case Fault::kTrickle: return "trickle";
    case Fault::kShortLength: return "length short of the frame";
    case Fault::kLongLength: return "length past the frame";
    case Fault::kNegativeLength: return "negative length";
    case Fault::kHugeLength: return "huge length";
    case Fault::kStrayBytes: return "stray bytes after an answer";
    case Fault::kRandomBytes: return "random bytes";
    case Fault::kAnotherId: return "another id";
    case Fault::kTwoInOneWrite: return "two answers in one write";
    case Fault::kBadKey: return "bad key";
    case Fault::kDropAfterHandshake: return "drop after the handshake";
    }
    // Reached by a value outside the enum. The switch has no default, so a compiler can warn when
    // a new fault lacks a name.
    return "?";
}

void PrintTo(const FaultCase& faultCase, std::ostream* os) { *os << faultCase.name; }

int FaultCase::lostConnections() const {
    int n = 0;
    // Each comparison adds 0 or 1, so RestartStorm with its five closed connections gives 5.
    for (Fault f : plan) n += f == Fault::kAcceptClose || f == Fault::kBadKey || f == Fault::kDropAfterHandshake;
    return n;
}

namespace {

// The two flags are breaksLink and firstFails, in that order; those left out are false. Trickle
// and TwoInOneWrite set neither, as their answers arrive intact, though slowly or together.
std::vector<FaultCase> requestFaultCases() {
    return {{"CloseAfterRequest", {Fault::kCloseAfterRequest}, true, true},
            {"CloseMidAnswer", {Fault::kCloseMidAnswer}, true, true},
            {"Silent", {Fault::kSilent}, false, true},
            {"Late", {Fault::kLate}, false, true},
            {"Trickle", {Fault::kTrickle}},
            {"ShortLength", {Fault::kShortLength}, true},
            {"LongLength", {Fault::kLongLength}, true, true},
            {"StrayBytes", {Fault::kStrayBytes}, true},
            {"RandomBytes", {Fault::kRandomBytes}, true, true},
            {"AnotherId", {Fault::kAnotherId}, true, true},
            {"TwoInOneWrite", {Fault::kTwoInOneWrite}}};
}

}  // namespace

std::vector<FaultCase> sessionFaultCases() {
    std::vector<FaultCase> cases = requestFaultCases();
    cases.push_back({"AcceptAndClose", {Fault::kAcceptClose}});
    cases.push_back({"BadKey", {Fault::kBadKey}});
    cases.push_back({"DropAfterHandshake", {Fault::kDropAfterHandshake}});
    // Five entries use up five connections; the sixth finds the plan empty and is served well.
    cases.push_back({"RestartStorm", std::vector<Fault>(5, Fault::kAcceptClose)});
    return cases;
}

std::vector<FaultCase> httpFaultCases() {
    std::vector<FaultCase> cases = requestFaultCases();
    cases.push_back({"NegativeLength", {Fault::kNegativeLength}, true, true});
    cases.push_back({"HugeLength", {Fault::kHugeLength}, true, true});
    return cases;
}

void FaultPlan::set(std::vector<Fault> perConnection) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces what is left of an earlier plan rather than adding to it.
    faults_.assign(perConnection.begin(), perConnection.end());
}

Fault FaultPlan::next() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (faults_.empty()) return Fault::kNone;
    const Fault fault = faults_.front();
    faults_.pop_front();
    return fault;
}

bool waitForHangup(int fd, int ms) {
    // Incoming data is not asked for, so a client that sends its next request doesn't end the
    // wait. Without a hangup the call lasts the full time, which lets callers use it as a delay
    // they can cut short.
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool FaultyConnection::take() {
    ++taken_;
    return fault_ != Fault::kCloseAfterRequest;
}

bool FaultyConnection::writeTrickle(const std::string& bytes) {
    for (char c : bytes) {
        // One send and one 3 ms gap per byte, so a 100-byte answer takes about 300 ms or more. A
        // client that gives up ends the trickle early.
        if (!writeAll(fd_, std::string(1, c)) || waitForHangup(fd_, kTrickleGapMs)) return false;
    }
    return true;
}

bool FaultyConnection::answer(const std::string& bytes) {
    const bool first = answered_++ == 0;
    switch (fault_) {
    // Reports success so that the connection stays open and the client sees silence, not a close.
    case Fault::kSilent: return true;
    // Rounds down: 9 bytes send 4, and a single byte sends nothing.
    case Fault::kCloseMidAnswer: writeAll(fd_, bytes.substr(0, bytes.size() / 2)); return false;
    case Fault::kLate:
        if (first && waitForHangup(fd_, lateMs_)) return false;
        return writeAll(fd_, bytes);
    case Fault::kTrickle: return writeTrickle(bytes);
    case Fault::kStrayBytes: return writeAll(fd_, first ? bytes + std::string(kStray, 7) : bytes);
    case Fault::kRandomBytes: {
        if (!first) return writeAll(fd_, bytes);
        // The fixed seed makes the noise the same in every run, so a failure can be repeated.
        std::mt19937 random(76);
        std::string noise(kRandomBytes, '\0');
        for (char& c : noise) c = static_cast<char>(random() & 0xFF);
        return writeAll(fd_, noise);
    }
    case Fault::kShortLength:
    case Fault::kAnotherId:
    case Fault::kTwoInOneWrite:
        if (first) {
            // Nothing is sent yet, so this relies on a second faulty request following. held_ is
            // not cleared after it goes out, so a third call would send it again; callers stop at
            // kFaultyRequests.
            held_ = bytes;
            return true;
        }
        return writeAll(fd_, held_ + bytes);
    // Faults that lie about a length end up here too: the bytes already hold the lie and go out
    // unchanged.
    default: return writeAll(fd_, bytes);
    }
}

}  // namespace loopback
