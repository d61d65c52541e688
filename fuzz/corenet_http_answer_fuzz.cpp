// Feeds arbitrary bytes, in pieces, to the HTTP answer reader of the core's HTTP client
// (head, framing, chunked body), then decodes what it accepted.
#include "net/HttpAnswerReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::size_t step = data[0] % 32 + 1;
    const BYTE* body = data + 1;
    const int length = static_cast<int>(size - 1);
    HttpAnswerReader reader;
    bool complete = false;
    for (int held = 0; held < length && !complete;) {
        held = std::min(length, held + static_cast<int>(step));
        complete = reader.Feed(body, held);
        if (complete && reader.Framing() == HttpFraming::Length && reader.TotalLength() > held) std::abort();
        if (complete && reader.Framing() == HttpFraming::Close) std::abort();
    }
    if (!reader.HasHead()) return 0;
    if (reader.HeadLength() > length) std::abort();
    const std::string head(reinterpret_cast<const char*>(body), static_cast<std::size_t>(reader.HeadLength()));
    (void)HttpAnswerReader::StatusCode(head);
    std::string value;
    HttpAnswerReader::HeaderValue(head, "Location", &value);
    std::string decoded;
    const HttpChunks chunks =
        HttpAnswerReader::DecodeChunks(body + reader.HeadLength(), length - reader.HeadLength(), &decoded);
    if (chunks == HttpChunks::Complete && decoded.size() > static_cast<std::size_t>(length)) std::abort();
    if (reader.Framing() == HttpFraming::Chunked && reader.ChunksComplete() && chunks != HttpChunks::Complete)
        std::abort();
    return 0;
}
