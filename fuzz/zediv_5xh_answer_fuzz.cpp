// Feeds arbitrary HTTP answers to the 5XH gateway readers: the first byte picks the separator
// the client uses; the rest is the whole answer frame (HTTP head and content). Every reader
// must stay inside the content, keep its texts within their limits and hand over a function
// answer only on success. Enciphered function answers are deciphered with a fixed key, so
// the mutator reaches the text behind a working cipher as well as a refusing one.
#include "clib/CDesContext.h"
#include "zediv/Http5xhCodec.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using qor::zediv::Http5xhCodec;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static constexpr BYTE kSeparators[] = {'|', '#', '&', 0};
    const BYTE separator = kSeparators[data[0] & 3];
    // A copy of exactly the frame's bytes, so that a read past it is caught.
    const std::vector<std::uint8_t> frame(data + 1, data + size);
    const auto content = Http5xhCodec::ContentOf(frame);
    Check(content.empty() ||
          (content.data() >= frame.data() && content.data() + content.size() <= frame.data() + frame.size()));

    const auto balance = Http5xhCodec::ReadBalance(content, separator);
    Check(balance.bSuccess == (balance.nErrType == 0));
    const auto beat = Http5xhCodec::ReadHeartbeat(content);
    Check(beat.strWord.size() <= static_cast<std::size_t>(Http5xhCodec::kMaxErrorText));
    const auto touch = Http5xhCodec::ReadTouch(content);
    Check(touch.strText.size() <= static_cast<std::size_t>(Http5xhCodec::kMaxErrorText));
    Check(touch.Ok() || touch.strKey.empty());
    const auto shake = Http5xhCodec::ReadShake(content, separator);
    Check(shake.key.size() <= static_cast<std::size_t>(Http5xhCodec::kMaxWord));
    Check(shake.strText.size() <= static_cast<std::size_t>(Http5xhCodec::kMaxErrorText));
    const auto decipher = [](BYTE* p, int n) { return CDesContext("fuzz-session", 3).Decrypt(p, n); };
    const auto answer = Http5xhCodec::ReadFunction(content, separator, decipher);
    Check(answer.Ok() == (!answer.body.empty() && answer.body[0] == '0'));
    Check(answer.strText.size() <= static_cast<std::size_t>(Http5xhCodec::kMaxErrorText));
    return 0;
}
