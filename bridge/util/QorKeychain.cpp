/*
 * Keeps values as JSON text in a credential store and makes the device id of this installation.
 * The value methods share one way of building the item's key, so what is stored under a key and
 * group is found and removed under the same pair. The device id takes a separate path: object
 * cache, then file, then a fresh random UUID that is written back.
 */
#include "bridge/util/QorKeychain.h"

#include "bridge/BridgeLog.h"
#include "bridge/ValueJson.h"

#include "appcore/XLog.h"
#include "foundation/FileIO.h"
#include "foundation/StandardPaths.h"

#include <array>
#include <cstdio>
#include <random>

namespace bridge {
namespace {

constexpr std::size_t kUuidLength = 36;

// Accepts upper-case hex digits only, with dashes at 8, 13, 18 and 23. A file holding a lower-case
// UUID therefore does not count, and getQorIDFV replaces it with a new one.
bool IsUuid(std::string_view text) {
    if (text.size() != kUuidLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// A version-4 UUID in upper case, as the platform ids it stands in for are written.
std::string RandomUuid() {
    std::random_device source;
    std::array<unsigned char, 16> bytes{};
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(source() & 0xFF);
    // The high half of byte 6 is the version digit: 0xAB becomes 0x0B, then 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 are the variant, binary 10: 0xFF becomes 0xBF, so the digit
    // written there is 8, 9, A or B.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[kUuidLength + 1];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

void LogLine(const std::string& text) { BridgeLog::Write(XLOG_WARN, __LINE__, text.c_str()); }

}  // namespace

QorKeychain::QorKeychain(platform::CredentialStore& store, std::filesystem::path deviceIdFile)
    : store_(store), deviceIdFile_(deviceIdFile.empty() ? DefaultDeviceIdFile() : std::move(deviceIdFile)) {}

std::filesystem::path QorKeychain::DefaultDeviceIdFile() {
    return platform::StandardPaths::applicationSupport() / "vemo_macosx" / "deviceid";
}

platform::CredentialKey QorKeychain::getKeychainQuery(const std::string& key, const std::optional<std::string>& group) {
    return {key, key, group.value_or("")};
}

bool QorKeychain::setValue(const Value& value, const std::string& key, const std::optional<std::string>& group) {
    const std::optional<std::string> text = ValueJson::write(value, ValueJson::Style::Compact);
    if (!text) {
        LogLine("archived failure value " + key + "  no JSON form");
        return false;
    }
    const platform::Secret<std::string> secret(*text);
    return store_.store(getKeychainQuery(key, group), secret);
}

std::optional<Value> QorKeychain::valueForKey(const std::string& key, const std::optional<std::string>& group) {
    const std::optional<platform::Secret<std::string>> text = store_.find(getKeychainQuery(key, group));
    if (!text) return std::nullopt;
    std::optional<Value> value = ValueJson::parse(text->view());
    if (!value) LogLine("Unarchive of " + key + " failed: not JSON");
    return value;
}

bool QorKeychain::deleteValueForKey(const std::string& key, const std::optional<std::string>& group) {
    return store_.remove(getKeychainQuery(key, group));
}

std::string QorKeychain::getQorIDFV() {
    if (deviceId_) return *deviceId_;
    std::string uuid;
    if (const auto bytes = platform::FileIO::readFile(deviceIdFile_, 64)) {
        std::string kept(bytes->begin(), bytes->end());
        while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
        // Anything but a whole UUID leaves the text empty, which the next step treats like a
        // missing file.
        if (IsUuid(kept)) uuid = kept;
    }
    if (uuid.empty()) {
        uuid = RandomUuid();
        std::error_code error;
        // The error is not tested here; the outcome of the write below decides.
        std::filesystem::create_directories(deviceIdFile_.parent_path(), error);
        if (!platform::FileIO::writeAtomically(deviceIdFile_, uuid + "\n", error)) {
            LogLine("device id not kept: " + error.message());
        }
    }
    // Cached even when the write failed, so that later calls on this object still give the same
    // id.
    deviceId_ = "QorMac_" + uuid;
    return *deviceId_;
}

}  // namespace bridge
