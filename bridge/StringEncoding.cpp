/*
 * Converts text between UTF-8 and the GBK family, with a failed strict conversion giving nothing.
 */
#include "bridge/StringEncoding.h"

#include "foundation/TextCodec.h"

namespace bridge {

std::optional<std::string> EncodedText::decode(std::string_view bytes, StringEncoding encoding) {
    if (encoding == StringEncoding::UTF8) {
        if (!platform::TextCodec::isValidUtf8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    platform::TextResult result = platform::TextCodec::toUtf8(bytes, platform::Charset::Gb18030);
    if (!result.ok) return std::nullopt;
    // The move is needed: returning a member of a local by name would copy the string.
    return std::move(result.text);
}

std::string EncodedText::gbkPrefix(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The ok flag is not looked at, so a shortened text comes back without any sign of the cut.
    return platform::TextCodec::fromUtf8(utf8, platform::Charset::Gbk).text;
}

std::optional<std::string> EncodedText::gb18030(std::string_view utf8) {
    platform::TextResult result = platform::TextCodec::fromUtf8(utf8, platform::Charset::Gb18030);
    if (!result.ok) return std::nullopt;
    return std::move(result.text);
}

}  // namespace bridge
