#pragma once
// The misbehaviour of a scriptable loopback server: one fault per connection, in the order
// the connections are accepted; connections past the plan are served well. A fault touches
// the connection's first kFaultyRequests requests of the kind the server names (its "faulty"
// requests) and the key exchange, so that a connection that survives the fault serves the
// next request well again.
//
// FaultyConnection writes a faulty request's answer bytes as the fault says (silence, delay,
// a trickle, half and a close, stray or random bytes, two answers in one write). Lies inside
// a frame (its length, its id) belong to the server, which knows the frame's layout, and are
// made before the bytes reach here. A short length, and an id no request has, go out with the
// next answer, so that both faulty requests are on the wire when the client reads the one that
// ends the link, whatever the threads' timing.

#include <cstddef>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace loopback {

enum class Fault {
    kNone,
    kAcceptClose,  // closed as soon as it is accepted
    kCloseAfterRequest,  // closed once the first faulty request is read
    kCloseMidAnswer,  // half the first faulty answer, then closed
    kSilent,  // the faulty requests are never answered
    kLate,  // the first faulty answer comes the late delay after its request, the next behind it
    kTrickle,  // the faulty answers go out a byte at a time
    kShortLength,  // the frame's length field says less than the frame holds (sent as kTwoInOneWrite)
    kLongLength,  // the frame's length field says more than is ever sent
    kNegativeLength,  // the length says a negative number (where the frame spells it out), else its most
    kHugeLength,  // the length says more than any answer may hold
    kStrayBytes,  // seven stray bytes after the first faulty answer
    kRandomBytes,  // random bytes instead of the first faulty answer
    kAnotherId,  // the faulty answers carry an id that no request has (sent as kTwoInOneWrite)
    kTwoInOneWrite,  // the first faulty answer waits and goes out with the second in one write
    kBadKey,  // the key exchange is answered with a key that cannot be opened
    kDropAfterHandshake,  // closed right after the key exchange is answered
};

const char* faultName(Fault fault);

// One case of the fault tables the clients' tests share: the plan and what it does to the
// client's requests.
struct FaultCase {
    const char* name;
    std::vector<Fault> plan;  // one fault per connection
    bool breaksLink = false;  // the faulty requests leave a link that cannot go on
    bool firstFails = false;  // the first faulty request cannot end with its answer
    // Connections the plan ends before a session is open.
    int lostConnections() const;
};

// Names a case in the tests' output.
void PrintTo(const FaultCase& faultCase, std::ostream* os);

// Every fault, with a storm of five connections closed at accept.
std::vector<FaultCase> sessionFaultCases();
// The request faults and the lengths an HTTP head can lie with, for a framing that opens no
// session of its own.
std::vector<FaultCase> httpFaultCases();

class FaultPlan {
public:
    void set(std::vector<Fault> perConnection);
    // The fault of a newly accepted connection.
    Fault next();

private:
    std::mutex mutex_;
    std::deque<Fault> faults_;
};

class FaultyConnection {
public:
    static constexpr int kFaultyRequests = 2;

    FaultyConnection(int fd, Fault fault, int lateMs) : fd_(fd), fault_(fault), lateMs_(lateMs) {}

    Fault fault() const { return fault_; }
    // True while the faulty requests of this connection are still to come.
    bool misbehaving() const { return fault_ != Fault::kNone && taken_ < kFaultyRequests; }
    // Counts a faulty request; false when the connection is to close before answering it.
    bool take();
    // Writes a faulty request's answer; false when the connection is to close.
    bool answer(const std::string& bytes);

private:
    bool writeTrickle(const std::string& bytes);

    int fd_;
    Fault fault_;
    int lateMs_;
    int taken_ = 0;
    int answered_ = 0;
    std::string held_;
};

// Waits up to ms milliseconds for the connection to be shut down (by either side); true when
// it was.
bool waitForHangup(int fd, int ms);

}  // namespace loopback
