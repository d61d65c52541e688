#pragma once
// What the server does about one request: a script of writes, each after a delay, that may
// end by closing the connection. An empty script is silence.

#include "quoteserver/QuoteFrame.h"

#include <chrono>
#include <functional>
#include <vector>

namespace quoteserver {

struct QuoteReply {
    struct Step {
        Bytes bytes;
        std::chrono::milliseconds delay{0};  // counted from the previous step
        bool close = false;  // close the connection instead of writing
        bool held = false;  // also waits for the server's release()
    };
    std::vector<Step> steps;

    static QuoteReply silence() { return {}; }
    static QuoteReply send(Bytes bytes);
    // The bytes cut into pieces of the given sizes (the rest as a last piece), written with
    // `gap` between them so that the client reads them separately.
    static QuoteReply split(const Bytes& bytes, const std::vector<std::size_t>& sizes,
                            std::chrono::milliseconds gap = std::chrono::milliseconds(10));
    static QuoteReply closeConnection();

    QuoteReply& then(Bytes bytes, std::chrono::milliseconds delay = {});
    QuoteReply& thenClose(std::chrono::milliseconds delay = {});
    // Delays the first step.
    QuoteReply& after(std::chrono::milliseconds delay);
    // The last step, and so every step after it, waits until the test calls the server's
    // release(): a test that must see one piece before the next does not rely on a gap.
    QuoteReply& untilRelease();
};

// Runs on the server's thread; must not block.
using QuoteHandler = std::function<QuoteReply(const QuoteRequest&)>;

// Handlers for the common cases.
QuoteHandler cannedAnswer(Bytes body, bool compress = false);
QuoteHandler splitAnswer(Bytes body, std::vector<std::size_t> sizes, bool compress = false);
QuoteHandler silentHandler();
QuoteHandler closingHandler();

}  // namespace quoteserver
