#pragma once
// The store of small secret items that stands in for the user's keychain: an item is found
// by three texts (service, account, group; an empty group is a group of its own) and holds
// one text. Storing under the same three texts replaces the item in one step, so a failed
// store leaves the old item in place. Implementations: SecretServiceStore (the desktop's
// Secret Service) and MemoryCredentialStore (in memory, for tests and for machines without
// one). Calls block the caller while the store answers.

#include "foundation/Secret.h"

#include <optional>
#include <string>

namespace platform {

struct CredentialKey {
    std::string service;
    std::string account;
    std::string group;

    friend bool operator<(const CredentialKey& a, const CredentialKey& b) {
        if (a.service != b.service) return a.service < b.service;
        if (a.account != b.account) return a.account < b.account;
        return a.group < b.group;
    }
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // True when the item now holds the text.
    virtual bool store(const CredentialKey& key, const Secret<std::string>& text) = 0;
    // Nothing when there is no such item or the store cannot be reached.
    virtual std::optional<Secret<std::string>> find(const CredentialKey& key) = 0;
    // True when an item was removed.
    virtual bool remove(const CredentialKey& key) = 0;
};

}  // namespace platform
