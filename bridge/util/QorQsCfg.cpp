/*
 * Reads and writes profile values as text in a chosen encoding. The shorter forms only add the
 * default file or a default value; text reads end in GetValueDomainKeyEncoding and writes in the
 * SetValue that takes a file. The buffer form of GetValue calls the profile layer itself, because
 * it hands out undecoded bytes.
 */
#include "bridge/util/QorQsCfg.h"

#include "bridge/util/QorUtil.h"
#include "clib/CProfileAccess.h"

#include <algorithm>
#include <cstring>

namespace bridge {

namespace {

// Counts the terminating zero, which leaves 255 bytes for the value.
constexpr DWORD kQsCfgValueSize = 256;

}  // namespace

QorQsCfg& QorQsCfg::sharedInstance() {
    static QorQsCfg instance;
    return instance;
}

std::string QorQsCfg::DefaultFile() { return QorUtil::GetHomePath() + "syscfg/qscfg.ini"; }

std::optional<std::string> QorQsCfg::GetValue(std::string_view section, std::string_view key,
                                              StringEncoding encoding) const {
    return GetValueDomainKeyEncoding(DefaultFile(), section, key, encoding);
}

std::string QorQsCfg::GetValueKeyDefauleEncoding(std::string_view section, std::string_view key,
                                                 std::optional<std::string_view> defaule,
                                                 StringEncoding encoding) const {
    return GetValue(DefaultFile(), section, key, defaule, encoding);
}

std::optional<std::string> QorQsCfg::GetValueDomainKeyEncoding(std::string_view file, std::string_view section,
                                                               std::string_view key, StringEncoding encoding) const {
    if (file.empty() || section.empty() || key.empty()) return std::nullopt;
    char value[kQsCfgValueSize] = {};
    // A string_view need not end in a zero byte, so the names are copied to get C strings for the
    // profile call.
    const std::string fileText(file), sectionText(section), keyText(key);
    GetPrivateProfileString(sectionText.c_str(), keyText.c_str(), "", value, kQsCfgValueSize, fileText.c_str());
    const std::size_t length = strnlen(value, kQsCfgValueSize - 1);
    // The default passed above is empty, so an absent key and an empty value both arrive here with
    // length 0.
    if (length == 0) return std::nullopt;
    return EncodedText::decode(std::string_view(value, length), encoding);
}

std::string QorQsCfg::GetValue(std::string_view file, std::string_view section, std::string_view key,
                               std::optional<std::string_view> defaule, StringEncoding encoding) const {
    // Bytes that do not decode give nothing here, so they too lead to the default.
    std::optional<std::string> value = GetValueDomainKeyEncoding(file, section, key, encoding);
    if (value && !value->empty()) return *value;
    return defaule ? std::string(*defaule) : std::string();
}

void QorQsCfg::GetValue(std::string_view file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> defaule, std::span<char> buf) const {
    if (buf.empty()) return;
    // Done before the names are checked, so a call with an empty name still leaves an empty text
    // in the buffer.
    std::fill(buf.begin(), buf.end(), '\0');
    if (file.empty() || section.empty() || key.empty()) return;
    const std::string gbkDefault = EncodedText::gbkPrefix(defaule.value_or(std::string_view()));
    const std::string fileText(file), sectionText(section), keyText(key);
    // The profile call takes a 32-bit size. Without the limit a buffer of 0x100000000 bytes would
    // be passed as size 0.
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buf.size(), 0xFFFFFFFFu));
    GetPrivateProfileString(sectionText.c_str(), keyText.c_str(), gbkDefault.c_str(), buf.data(), size,
                            fileText.c_str());
}

bool QorQsCfg::SetValue(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                        StringEncoding encoding) const {
    return SetValue(DefaultFile(), section, key, value, encoding);
}

bool QorQsCfg::SetValue(std::string_view file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value, StringEncoding encoding) const {
    // Only an absent value is refused. An empty one is written, and GetValue later reports it as
    // nothing.
    if (file.empty() || section.empty() || key.empty() || !value) return false;
    std::string stored(*value);
    if (encoding == StringEncoding::GB18030) {
        std::optional<std::string> converted = EncodedText::gb18030(*value);
        // Leaves before the write, so a text that cannot be converted does not touch the stored
        // value.
        if (!converted) return false;
        stored = std::move(*converted);
    }
    const std::string fileText(file), sectionText(section), keyText(key);
    return WritePrivateProfileString(sectionText.c_str(), keyText.c_str(), stored.c_str(), fileText.c_str()) != FALSE;
}

}  // namespace bridge
