#pragma once
// The text encodings a bridge caller names where bytes become text, and the conversions the
// bridge makes at the portable core's boundary. Texts inside the program are UTF-8; the
// core's bytes are GBK or GB18030. Conversions go through platform::TextCodec and never
// guess: bytes that are not valid in the named encoding give no text.

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

enum class StringEncoding { UTF8, GB18030 };

class EncodedText {
public:
    // The UTF-8 text the bytes stand for in the encoding; nothing when they are not valid.
    static std::optional<std::string> decode(std::string_view bytes, StringEncoding encoding);
    // UTF-8 to GBK up to the first character GBK cannot hold (the core's own rule for texts
    // handed to it); empty for empty input.
    static std::string gbkPrefix(std::string_view utf8);
    // UTF-8 to GB18030, which holds every character and gives GBK's bytes for all that GBK
    // has; nothing for invalid UTF-8.
    static std::optional<std::string> gb18030(std::string_view utf8);
};

}  // namespace bridge
