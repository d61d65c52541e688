// The data hub's packet key and the passwords it keeps in memory: the trade password and
// the collateral-transfer password enciphered with the packet key, the authentication
// password scrambled among noise and then enciphered, the relogin token as received.
// Clear texts live only in platform::Secret<std::string> values for the moment a request is written.
#include "quote/EGetData.h"

#include "tradewire/TradeCipher.h"

#include <algorithm>
#include <cctype>

namespace etrade {

namespace {

constexpr std::size_t kScrambledLength = 128;
constexpr std::int32_t kOffsets = 4;
constexpr std::size_t kOffsetPiece = 120;
constexpr std::size_t kCountPiece = 20;

bool allDigits(std::string_view text) {
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The hash of a password, taken over a terminated copy that is wiped afterwards.
std::uint64_t hashOf(std::string_view text) {
    const platform::Secret<std::string> terminated(text);
    return EGetData::lh_strhash(terminated.c_str());
}

std::int32_t digitAt(std::string_view text, std::size_t at) {
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
    return text[at] - '0';
}

}  // namespace

void EGetData::SetDesKey(std::string_view keyText) {
    platform::Secret<std::string> jy = GetJymmString();
    platform::Secret<std::string> auth = GetauthpassString();
    platform::Secret<std::string> dbphz = GetDBPHZmmString();
    std::vector<platform::Secret<std::string>> doubted;
    for (const DoubtedJymm& d : m_jymmDoubts) doubted.push_back(unprotect(d.sealed));
    *m_packetKey = TradePacketKey::makeKeyFromString(keyText);
    for (std::size_t i = 0; i < m_jymmDoubts.size(); ++i) m_jymmDoubts[i].sealed = protect(doubted[i].view());
    // Texts that were stored once fit again; nothing can be refused here.
    if (!jy.empty()) EncryptJymm(jy.view());
    if (!auth.empty()) EncryptauthPass(auth.view());
    if (!dbphz.empty()) EncryptDBPHZmm(dbphz.view());
}

void EGetData::ResetDesKey() { SetDesKey(m_keySettings.fixedKeyText()); }

// The UTF-8 bytes padded with zeros to whole 24-byte groups and enciphered.
std::optional<Bytes> EGetData::protect(std::string_view text) const {
    Bytes buffer(roundUpToGroup(text.size()), 0);
    std::copy(text.begin(), text.end(), buffer.begin());
    encrypt3DesBuffer(*m_packetKey, buffer.data(), buffer.size());
    return buffer;
}

// Read back as UTF-8, the encoding it was stored in, up to the first zero byte.
platform::Secret<std::string> EGetData::unprotect(const std::optional<Bytes>& stored) const {
    if (!stored || stored->empty()) return {};
    Bytes buffer(roundUpToGroup(stored->size()), 0);
    std::copy(stored->begin(), stored->end(), buffer.begin());
    decrypt3DesBuffer(*m_packetKey, buffer.data(), buffer.size());
    const auto end = std::find(buffer.begin(), buffer.end(), std::uint8_t{0});
    platform::Secret<std::string> text(
        std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(end - buffer.begin())));
    platform::secureWipe(buffer.data(), buffer.size());
    return text;
}

namespace {
// A request text cannot carry "&", "=" or a zero byte (they end a pair, a key and the text), so
// a password holding one could only be sent changed: it is refused instead.
bool sendablePassword(std::string_view text) { return text.find_first_of(std::string_view("&=\0", 3)) == text.npos; }
}  // namespace

bool EGetData::EncryptJymm(std::string_view text, std::string* error) {
    if (text.size() > kMaxPasswordBytes) {
        if (error) *error = "交易密码过长,不能超过" + std::to_string(kMaxPasswordBytes) + "个字节!";
        return false;
    }
    if (!sendablePassword(text)) {
        if (error) *error = "交易密码不能包含“&”或“=”!";
        return false;
    }
    m_jymmhash = hashOf(text);
    if (text.empty()) return true;
    const auto bytes = protect(text);
    inputSave.setjyPassword(bytes->data(), static_cast<std::int32_t>(bytes->size()));
    return true;
}

platform::Secret<std::string> EGetData::GetJymmString() const { return unprotect(inputSave.password); }

std::uint64_t EGetData::lh_strhash(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    std::uint64_t h = 0;
    std::uint64_t n = 256;
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(*p)));
        const std::uint64_t v = n | c;
        n += 256;
        const unsigned r = static_cast<unsigned>((((c & 0xFF) >> 2) ^ c) & 15);
        h = ((h & 0xFFFFFFFFu) << r | h >> (32 - r)) & 0xFFFFFFFFu;
        h = (v * v) ^ h;
    }
    return (h >> 16) ^ h;
}

bool EGetData::IsRightJymm(std::string_view text) const { return hashOf(text) != m_jymmhash; }

void EGetData::DoubtJymm(std::string_view fresh, std::uint64_t serial) {
    const std::uint64_t hash = hashOf(fresh);
    if (fresh.empty() || m_jymmhash == 0 || hash == m_jymmhash) return;
    if (m_jymmDoubts.empty()) m_jymmDoubts.push_back({protect(GetJymmString().view()), m_jymmhash, 0});
    // A password set again is as new as its latest change.
    std::erase_if(m_jymmDoubts, [&](DoubtedJymm& d) {
        if (d.hash != hash) return false;
        if (d.sealed) platform::secureWipe(d.sealed->data(), d.sealed->size());
        return true;
    });
    m_jymmDoubts.push_back({protect(fresh), hash, serial});
    if (m_jymmDoubts.size() > kMaxDoubtedJymm) {
        auto oldest = std::find_if(m_jymmDoubts.begin(), m_jymmDoubts.end(),
                                   [&](const DoubtedJymm& d) { return d.hash != m_jymmhash; });
        if (oldest->sealed) platform::secureWipe(oldest->sealed->data(), oldest->sealed->size());
        m_jymmDoubts.erase(oldest);
    }
    m_jymmDoubtHash = hash;
    jymmDoubtAccount = doubtAccount();
    // Kept with the owed requests, as many changes as passwords beside the one before them: a
    // quit before it is settled does not forget it, nor how many the next login may meet.
    readPasswordDoubts();
    doubtPassword({jymmDoubtAccount, PasswordInDoubt::Kind::Trade}, m_jymmDoubts.size() - 1);
}

void EGetData::dropJymmDoubt() {
    for (DoubtedJymm& d : m_jymmDoubts)
        if (d.sealed) platform::secureWipe(d.sealed->data(), d.sealed->size());
    m_jymmDoubts.clear();
    m_jymmDoubtHash = 0;
}

void EGetData::afterJymmSettled() {
    if (m_jymmDoubts.empty()) return;
    const bool kept = std::any_of(m_jymmDoubts.begin(), m_jymmDoubts.end(),
                                  [&](const DoubtedJymm& d) { return d.hash == m_jymmhash; });
    if (!kept || m_jymmDoubts.size() == 1) EncryptJymm(unprotect(m_jymmDoubts.front().sealed).view());
    if (m_jymmDoubts.size() > 1) {
        m_jymmDoubtHash = m_jymmDoubts.back().hash;
        // Fewer left: the next login is told so.
        doubtPassword({jymmDoubtAccount, PasswordInDoubt::Kind::Trade}, m_jymmDoubts.size() - 1);
        return;
    }
    dropJymmDoubt();
    settlePassword({jymmDoubtAccount, PasswordInDoubt::Kind::Trade});
    jymmDoubtAccount.clear();
}

void EGetData::SettleJymm(bool changed, std::uint64_t serial) {
    if (m_jymmDoubts.empty()) return;
    const auto wipe = [](DoubtedJymm& d) {
        if (d.sealed) platform::secureWipe(d.sealed->data(), d.sealed->size());
    };
    if (serial == 0) {
        // Known whole: the newest, or the one before every change.
        auto& kept = changed ? m_jymmDoubts.back() : m_jymmDoubts.front();
        DoubtedJymm only = std::move(kept);
        for (DoubtedJymm& d : m_jymmDoubts) wipe(d);
        m_jymmDoubts.clear();
        m_jymmDoubts.push_back(std::move(only));
    } else {
        const auto answered = std::find_if(m_jymmDoubts.begin(), m_jymmDoubts.end(),
                                           [&](const DoubtedJymm& d) { return d.serial == serial; });
        // A change whose password a later one set again, or one forgotten: its answer says nothing.
        if (answered == m_jymmDoubts.end()) return;
        if (changed) {
            // The broker held its password then: none older can be its now.
            std::for_each(m_jymmDoubts.begin(), answered, wipe);
            m_jymmDoubts.erase(m_jymmDoubts.begin(), answered);
            EncryptJymm(unprotect(m_jymmDoubts.front().sealed).view());
        } else {
            wipe(*answered);
            m_jymmDoubts.erase(answered);
        }
    }
    afterJymmSettled();
}

TradeRequests::JymmSettled EGetData::SettleJymmAsStored() {
    JymmSettled settled;
    if (m_jymmDoubts.empty()) return settled;
    settled.changes = m_jymmDoubts.size() - 1;
    for (std::size_t i = 0; i < m_jymmDoubts.size(); ++i)
        if (m_jymmDoubts[i].hash == m_jymmhash) settled.took = i;
    dropJymmDoubt();
    settlePassword({jymmDoubtAccount, PasswordInDoubt::Kind::Trade});
    jymmDoubtAccount.clear();
    return settled;
}

bool EGetData::IsEitherJymm(std::string_view text) const {
    const std::uint64_t hash = hashOf(text);
    return hash != 0 &&
        (hash == m_jymmhash ||
         std::any_of(m_jymmDoubts.begin(), m_jymmDoubts.end(), [&](const DoubtedJymm& d) { return d.hash == hash; }));
}

bool EGetData::TryNextDoubtedJymm(const std::vector<std::uint64_t>& tried) {
    for (auto d = m_jymmDoubts.rbegin(); d != m_jymmDoubts.rend(); ++d) {
        if (d->hash == m_jymmhash || std::find(tried.begin(), tried.end(), d->hash) != tried.end()) continue;
        EncryptJymm(unprotect(d->sealed).view());
        return true;
    }
    return false;
}

std::int32_t EGetData::GetMmIndex(std::string_view character) const {
    if (character.empty() || m_stralpha.empty()) return 9;
    const std::size_t at = m_stralpha.find(character);
    return at == std::string::npos ? 9 : static_cast<std::int32_t>(at);
}

platform::Secret<std::string> EGetData::scrambleAuthPassword(std::string_view digits, std::int32_t offset,
                                                             std::string_view alphabet,
                                                             const std::function<std::uint32_t()>& noise) {
    const auto length = static_cast<std::int32_t>(digits.size());
    // Every character position (digit + offset) must lie inside the alphabet.
    if (offset < 0 || offset >= kOffsets || length - offset < 0 || length - offset > 9 || alphabet.size() < 13)
        return {};
    platform::Secret<std::string> out;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(kScrambledLength); ++i) {
        if (i == offset + static_cast<std::int32_t>(kCountPiece)) {
            out += std::to_string(length - offset);
        } else if (i == static_cast<std::int32_t>(kOffsetPiece)) {
            out += std::to_string(offset);
        } else if (i % 8 == 2 && 8 * offset <= i && i < 8 * (length + offset - 1) + 3) {
            const std::int32_t k = length + offset - 1 - i / 8;
            const std::int32_t v = std::max(digitAt(digits, static_cast<std::size_t>(k)), 0);
            out += alphabet.substr(static_cast<std::size_t>(v) + static_cast<std::size_t>(offset), 1);
        } else {
            out += alphabet.substr(noise() % alphabet.size(), 1);
        }
    }
    return out;
}

platform::Secret<std::string> EGetData::unscrambleAuthPassword(std::string_view s, std::string_view alphabet) {
    const std::int32_t offset = digitAt(s, kOffsetPiece);
    if (offset < 0 || offset >= kOffsets) return {};
    const std::int32_t count = digitAt(s, static_cast<std::size_t>(offset) + kCountPiece);
    if (count < 0) return {};
    const std::int32_t length = offset + count;
    if (length <= 0) return {};
    platform::Secret<std::string> out;
    std::int64_t g = 16 * offset + 8 * count - 6;
    for (std::int32_t n = 0; n < length; ++n, g -= 8) {
        if (g < 0 || static_cast<std::size_t>(g) >= s.size()) return {};
        const std::size_t at = alphabet.find(s[static_cast<std::size_t>(g)]);
        const std::int64_t digit = (at == std::string_view::npos ? 9 : static_cast<std::int64_t>(at)) - offset;
        // Only a digit can have been stored; anything else is a damaged text.
        if (digit < 0 || digit > 9) return {};
        out += std::string_view(&"0123456789"[digit], 1);
    }
    return out;
}

bool EGetData::EncryptauthPass(std::string_view text, std::string* error) {
    if (text.empty()) return true;
    if (text.size() < kMinAuthDigits || text.size() > kMaxAuthDigits || !allDigits(text)) {
        if (error) *error = "认证口令须为3至9位数字!";
        return false;
    }
    const auto offset = static_cast<std::int32_t>(m_rng() % kOffsets);
    platform::Secret<std::string> scrambled =
        scrambleAuthPassword(text, offset, m_stralpha, [this] { return m_rng(); });
    if (scrambled.empty()) {
        if (error) *error = "认证口令须为3至9位数字!";
        return false;
    }
    const auto bytes = protect(scrambled.view());
    inputSave.setauthPassword(bytes->data(), static_cast<std::int32_t>(bytes->size()));
    return true;
}

platform::Secret<std::string> EGetData::GetauthpassString() const {
    platform::Secret<std::string> scrambled = unprotect(inputSave.authpassword);
    if (scrambled.empty()) return {};
    return unscrambleAuthPassword(scrambled.view(), m_stralpha);
}

void EGetData::EncryptReloginSession(std::string_view text) {
    if (text.empty())
        inputSave.releasereloginsession();
    else
        inputSave.setReloginSession(std::string(text));
}

bool EGetData::EncryptDBPHZmm(std::string_view text, std::string* error) {
    if (text.size() > kMaxPasswordBytes) {
        if (error) *error = "密码过长,不能超过" + std::to_string(kMaxPasswordBytes) + "个字节!";
        return false;
    }
    if (!sendablePassword(text)) {
        if (error) *error = "密码不能包含“&”或“=”!";
        return false;
    }
    if (text.empty()) {
        saveDate.setDBPHZ_dfmm(nullptr, 0);
        return true;
    }
    const auto bytes = protect(text);
    saveDate.setDBPHZ_dfmm(bytes->data(), static_cast<std::int32_t>(bytes->size()));
    return true;
}

platform::Secret<std::string> EGetData::GetDBPHZmmString() const { return unprotect(saveDate.DBPHZ_dfmm); }

}  // namespace etrade
