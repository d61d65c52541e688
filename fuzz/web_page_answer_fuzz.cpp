// Feeds arbitrary bytes, in pieces, to the reader of page answers, then ends the connection:
// a refused answer holds no body, a body never exceeds the bound, and the 2xx rule holds.
#include "net/WebPageAnswer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t step = data[0] % 32 + 1;
    platform::WebPageAnswer answer;
    using Status = platform::WebPageAnswer::Status;
    Status status = Status::Incomplete;
    for (std::size_t at = 1; at < size && status == Status::Incomplete; at += step)
        status = answer.feed(std::string_view(reinterpret_cast<const char*>(data) + at, std::min(step, size - at)));
    status = answer.finish();
    if (status == Status::Refused && !answer.body().empty()) std::abort();
    if (answer.body().size() > platform::WebPageAnswer::kMaxBody) std::abort();
    if (status == Status::Complete && (answer.statusCode() < 200 || answer.statusCode() > 299)) std::abort();
    if (status == Status::Incomplete) std::abort();
    return 0;
}
