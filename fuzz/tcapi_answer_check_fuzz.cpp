// Feeds arbitrary TC answers to the answer check against a request code chosen by the first
// byte: the error notice's flags, code and text are read inside the body whatever its
// header promises, and the text never outgrows the body.
#include "tcapi/TcAnswer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 70000) return 0;
    static const WORD kCodes[] = {4000, 3013, 3006, 3014, 4200, 3019, 3020, 3021};
    const WORD code = kCodes[data[0] & 7];
    const TcAnswer answer(std::span<const BYTE>(data + 1, size - 1));
    TC_ANSWER_ERROR error;
    DWORD flags = 0;
    // A notice's text comes from the body, so it can never be longer than the input.
    if (!answer.Check(code, &error, &flags) && error.dwType == 4 && error.strText.size() > size) std::abort();
    return 0;
}
