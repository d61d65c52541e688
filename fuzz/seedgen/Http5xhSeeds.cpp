// Seeds of the 5XH gateway target: answers of each kind as the loopback gateway writes them,
// plain and enciphered, headed by the separator choice byte.
#include <string>

#include "clib/CDesContext.h"
#include "seedgen/SeedRegistry.h"
#include "zediv/Http5xhCodec.h"

namespace seedgen {

namespace {

using qor::zediv::Http5xhCodec;

std::string Http5xhAnswer(const std::string& text, BYTE kind, BYTE ciphered, UINT64 session) {
    // The head is filled in place, so the string must already have its full size.
    std::string head(Http5xhCodec::kHeadSize, '\0');
    Http5xhCodec::WriteAnswerHead(reinterpret_cast<BYTE*>(head.data()), kind, ciphered, 3, session);
    const std::string content = head + text;
    // The length counts the binary head together with the text, so it's taken from content and not
    // from text alone.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
}

std::string Enciphered(std::string text) {
    // Rounds up to a multiple of 24 and fills with zeros: 17 characters become 24, while an empty
    // text stays empty.
    text.resize((text.size() + 23) / 24 * 24, '\0');
    CDesContext("fuzz-session", 3)
        .Encrypt(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()));
    return text;
}

}  // namespace

void AddHttp5xhSeeds(SeedRegistry& registry) {
    registry.Add("zediv_5xh_answer_fuzz", [](Seeds& s) {
        // The first value has to agree with the separator in the text: 0 goes with the bar and 1
        // with the hash sign.
        s.Add(0, Http5xhAnswer("I|0|now=5&max=200", 0, 0, 0));
        s.Add(1, Http5xhAnswer("I#0#now=1&max=9", 0, 0, 0));
        s.Add(0, Http5xhAnswer("E|-5|later", 0, 0, 0));
        s.Add(0, Http5xhAnswer("I|0|type=1024&spki=1&pkey=QUJD%2BRA%3D%3D", 0, 0, 0));
        s.Add(0, Http5xhAnswer("I|0|Key=c2Vzc2lvbg%3D%3D", 0, 0, 0));
        s.Add(0, Http5xhAnswer("0|rows of the answer", 0, 0, 77));
        // The ciphered argument is 1 exactly where the text went through Enciphered.
        s.Add(0, Http5xhAnswer(Enciphered("0|enciphered rows"), 0, 1, 78));
        s.Add(1, Http5xhAnswer(Enciphered("E#12#bad input"), 0, 1, 0));
        s.Add(0, Http5xhAnswer("E|12|100% %s", 0, 0, 0));
        s.Add(0, Http5xhAnswer("refused", 2, 0, 0));
    });
}

}  // namespace seedgen
