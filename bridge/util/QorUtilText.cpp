#include "bridge/util/FT2JTDict.h"
#include "bridge/util/MarketRules.h"
#include "bridge/util/QorUtil.h"

#include "bridge/util/BridgeText.h"
#include "bridge/util/QorQsCfg.h"

#include "appcore/ZipBase64.h"
#include "foundation/ResourceLocator.h"
#include "foundation/TextCodec.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

namespace bridge {

void QorUtil::InitJTFTDict() {
    std::filesystem::path path = GetHomePath() + "misc/FT2JT.dat";
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        if (auto bundled = platform::ResourceLocator::path("FT2JT", "dat")) path = *bundled;
    }
    FT2JTDict::Shared().LoadFT2JTDict(path, std::cout);
    MarketRules::FillMarketNames();
}

std::optional<std::string> QorUtil::JT2FT(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const platform::TextResult gbk = platform::TextCodec::fromUtf8(text, platform::Charset::Gbk);
    if (!gbk.ok) return std::nullopt;
    platform::TextResult back =
        platform::TextCodec::toUtf8(FT2JTDict::Shared().ConvertJT2FTText(gbk.text), platform::Charset::Gb18030);
    return std::move(back.text);
}

void QorUtil::SetFTFlag(bool flag) { FT2JTDict::Shared().SetFTFlag(flag); }

bool QorUtil::GetFTFlag() { return FT2JTDict::Shared().GetFTFlag(); }

std::string QorUtil::F(const std::string& text) {
    if (!GetFTFlag()) return text;
    return JT2FT(text).value_or(text);
}

namespace {

// The UTF-8 text as its characters (code points), each kept as its bytes.
std::vector<std::string_view> Characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string Joined(const std::vector<std::string_view>& characters, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < characters.size(); ++i) out += characters[i];
    return out;
}

// Runs an ICU transform; the text unchanged when the platform cannot make it.
std::string Transliterated(const std::string& text, const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transform(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !transform) return text;
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
    transform->transliterate(value);
    std::string out;
    value.toUTF8String(out);
    return out;
}

}  // namespace

bool QorUtil::WriteFileAsGBK(const std::string& path, const std::string& content) {
    if (path.empty() || content.empty()) return false;
    const platform::TextResult gbk = platform::TextCodec::fromUtf8(content, platform::Charset::Gbk);
    if (!gbk.ok) return false;  // a cut text must not pass for the whole
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << gbk.text << '\n';
    file.close();
    return static_cast<bool>(file);
}

void QorUtil::GetGBKStr(const std::string& text, std::span<char> buf) {
    std::fill(buf.begin(), buf.end(), '\0');
    if (text.empty() || buf.empty()) return;
    const std::string gbk = platform::TextCodec::fromUtf8(text, platform::Charset::Gbk).text;
    const std::size_t n = platform::TextCodec::boundaryPrefix(gbk, buf.size() - 1, platform::Charset::Gbk);
    std::memcpy(buf.data(), gbk.data(), n);
}

std::optional<std::string> QorUtil::ChangeZipBase64ToStr(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const std::string bytes = ZipBase64Decode(text.c_str());
    if (bytes.empty()) return std::nullopt;
    platform::TextResult decoded = platform::TextCodec::toUtf8(bytes, platform::Charset::Gb18030);
    if (!decoded.ok) return std::nullopt;
    return std::move(decoded.text);
}

std::string QorUtil::FormatAccountTitle(const std::string& account, unsigned firstShow, unsigned starLength) {
    const std::vector<std::string_view> chars = Characters(account);
    const std::size_t length = chars.size();
    if (length < firstShow) return account;
    const std::string head = Joined(chars, 0, firstShow);
    std::string tail =
        std::size_t{firstShow} + starLength < length ? Joined(chars, firstShow + starLength, length) : "";
    const std::optional<std::string> last =
        QorQsCfg::sharedInstance().GetValue("Frame", "JYACCSTARLASTSHOW", StringEncoding::UTF8);
    const std::int64_t k = last ? BridgeText::leadingInteger(*last) : 0;
    if (k > 0 && static_cast<std::size_t>(k) < length)
        tail = Joined(chars, length - static_cast<std::size_t>(k), length);
    return head + std::string(starLength, '*') + tail;
}

std::string QorUtil::transform(const std::string& text, bool reverseMandarinLatin, bool reverseMarks) {
    std::string out = reverseMandarinLatin ? text : Transliterated(text, "Han-Latin");
    if (!reverseMarks) out = Transliterated(out, "NFD; [:Nonspacing Mark:] Remove; NFC");
    return out;
}

std::optional<std::string> QorUtil::GetRunParamValue(const std::string& key, const std::string& runParam) {
    std::string_view rest = runParam;
    while (true) {
        const std::size_t semi = rest.find(';');
        const std::string_view piece = rest.substr(0, semi);
        const std::size_t colon = piece.find(':');
        if (colon != std::string_view::npos && piece.find(':', colon + 1) == std::string_view::npos &&
            piece.substr(0, colon) == key) {
            return std::string(piece.substr(colon + 1));
        }
        if (semi == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(semi + 1);
    }
}

bool QorUtil::isPhoneNum(const std::string& text) {
    const icu::UnicodeString value = icu::UnicodeString::fromUTF8(text);
    for (int32_t i = 0; i < value.length();) {
        const UChar32 c = value.char32At(i);
        if (!u_isdigit(c)) return false;
        i += U16_LENGTH(c);
    }
    return true;
}

void QorUtil::Copy2Dict(const std::string& sourceKey, const std::string& targetKey, const ValueMap& source,
                        ValueMap& target) {
    if (const Value* value = source.find(sourceKey)) target.set(targetKey, *value);
}

Value::Array QorUtil::DPYDTransform(const Value::Array& signals) {
    static constexpr std::pair<const char*, const char*> kShortKeys[] = {
        {"BkType", "BT"},   {"SignalDesc", "SD"}, {"Bkzscode", "BC"}, {"SignalType", "TY"}, {"SignalTime", "TI"},
        {"Name", "N"},      {"Data", "D"},        {"SetCode1", "S1"}, {"Code1", "C1"},      {"Name1", "N1"},
        {"Zaf1", "Z1"},     {"SetCode2", "S2"},   {"Code2", "C2"},    {"Name2", "N2"},      {"Zaf2", "Z2"},
        {"SetCode3", "S3"}, {"Code3", "C3"},      {"Name3", "N3"},    {"Zaf3", "Z3"},
    };
    Value::Array out;
    out.reserve(signals.size());
    for (const Value& signal : signals) {
        ValueMap copy;
        if (const ValueMap* source = signal.map()) {
            for (const auto& [from, to] : kShortKeys) Copy2Dict(from, to, *source, copy);
        }
        out.emplace_back(std::move(copy));
    }
    return out;
}

}  // namespace bridge
