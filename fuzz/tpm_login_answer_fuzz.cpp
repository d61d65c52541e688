// Answers of the push-channel login as a peer may send them: the head byte picks the reader,
// the raw 10200 login answer or the IX check-user / single-sign-on answer. Reads must stay
// inside the answer and a short login answer must be refused.
//
//   [reader][answer bytes]
#include "services/CTPMSvc.h"
#include "services/TPMLoginBody.h"
#include "support/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzzinput::Input in(data, size);
    const uint8_t reader = in.Byte();
    const std::string body = in.RestText();
    if (reader % 2 == 0) {
        tpmlogin::Answer answer;
        const bool parsed = tpmlogin::ParseAnswer(reinterpret_cast<const uint8_t*>(body.data()), body.size(), answer);
        if (parsed != (body.size() >= tpmlogin::kAnswerMinSize)) std::abort();
    } else {
        const CTPMSvc::CheckUserAnswer answer = CTPMSvc::ReadCheckUser(platform::Bytes(body.begin(), body.end()));
        if (answer.qorid.size() > 127 || answer.zh.size() > 31 || answer.token.size() > 127) std::abort();
    }
    return 0;
}
