/*
 * Wraps an iconv descriptor and converts whole strings with it. convert() resets the descriptor
 * first, so one call's state does not leak into the next, then grows its output until the input is
 * used up or iconv rejects it.
 */
#include "foundation/Iconv.h"

#include <cerrno>
#include <utility>

namespace platform {

// A failed iconv_open() gives (iconv_t)-1, the same value a moved-from object is left with.
Iconv::Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}

Iconv::~Iconv() {
    if (valid()) ::iconv_close(cd_);
}

Iconv::Iconv(Iconv&& other) noexcept : cd_(std::exchange(other.cd_, reinterpret_cast<iconv_t>(-1))) {}

Iconv& Iconv::operator=(Iconv&& other) noexcept {
    if (this != &other) {
        if (valid()) ::iconv_close(cd_);
        cd_ = std::exchange(other.cd_, reinterpret_cast<iconv_t>(-1));
    }
    return *this;
}

Iconv::Result Iconv::convert(std::string_view input) {
    Result r;
    if (!valid()) return r;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state

    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    std::string out;
    // A first guess: 10 input bytes get 36. The extra 16 keep the size above zero for empty input,
    // so doubling can grow it.
    out.resize(input.size() * 2 + 16);
    size_t produced = 0;
    for (;;) {
        // Computed anew each round because a resize may move the buffer; in and inLeft carry on
        // where iconv stopped.
        char* outPtr = out.data() + produced;
        size_t outLeft = out.size() - produced;
        size_t rc = ::iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
        produced = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1)) {
            // Flush any final state (a no-op for the stateless charsets used here).
            outPtr = out.data() + produced;
            outLeft = out.size() - produced;
            if (outLeft < 16) {
                out.resize(out.size() + 16);
                outPtr = out.data() + produced;
                outLeft = out.size() - produced;
            }
            ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
            produced = out.size() - outLeft;
            r.ok = true;
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ (invalid) or EINVAL (incomplete at the end): report where.
        r.errorOffset = input.size() - inLeft;
        break;
    }
    // After a failure this keeps what was converted before the offending input.
    out.resize(produced);
    r.output = std::move(out);
    if (r.ok) r.errorOffset = input.size();
    return r;
}

}  // namespace platform
