// The head of an answer to a range request as a server may send it: the reader finds the
// head's end inside the bytes and never reports a head or a length it did not see.
#include "appcore/HttpRangeHead.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HttpRangeHead head;
    if (!ParseHttpRangeHead(bytes, head)) return 0;
    if (head.nHeadSize < 4 || static_cast<size_t>(head.nHeadSize) > size) std::abort();
    if (bytes.substr(static_cast<size_t>(head.nHeadSize) - 4, 4) != "\r\n\r\n") std::abort();
    if (head.nContentLength < 0) std::abort();
    if (head.etag.size() > 511) std::abort();
    return 0;
}
