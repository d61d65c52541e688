#pragma once
// Values kept in the user's credential store under a text key (the item's service and
// account are both the key), optionally in a named group, and the device id this
// installation reports.
//
// A value is written as JSON text; a value with no JSON form (bytes, a non-finite number)
// is refused before the store is touched, so the item under the key keeps its old value.
// Storing under a key that holds an item replaces it. Failures give false or nothing and
// a log record; nothing throws.
//
// The device id is "QorMac_" and a random UUID made on the first request of this
// installation and kept in a file of the user's data folder, so two machines never share
// one and a machine keeps its id across runs. The object caches it once read.
// One thread at a time (the main thread in this system).

#include "bridge/Value.h"

#include "sys/CredentialStore.h"

#include <filesystem>
#include <optional>
#include <string>

namespace bridge {

class QorKeychain {
public:
    // The store must outlive the object. The device id lives in `deviceIdFile` (by default
    // "vemo_macosx/deviceid" in the data folder).
    explicit QorKeychain(platform::CredentialStore& store, std::filesystem::path deviceIdFile = {});

    static std::filesystem::path DefaultDeviceIdFile();
    // The item's three texts for the key and group (none: the empty group).
    static platform::CredentialKey getKeychainQuery(const std::string& key, const std::optional<std::string>& group);

    bool setValue(const Value& value, const std::string& key, const std::optional<std::string>& group = {});
    std::optional<Value> valueForKey(const std::string& key, const std::optional<std::string>& group = {});
    bool deleteValueForKey(const std::string& key, const std::optional<std::string>& group = {});

    // "QorMac_" and the installation's UUID; the UUID alone is made afresh when the file
    // cannot be written (the id then lasts for this object only).
    std::string getQorIDFV();

private:
    platform::CredentialStore& store_;
    std::filesystem::path deviceIdFile_;
    std::optional<std::string> deviceId_;
};

}  // namespace bridge
