#pragma once
// Credential items in the desktop's Secret Service over the session D-Bus, under the schema
// "etrade.Credential" with the attributes "service", "account" and "group". Every call
// talks to the service synchronously; without a session bus or a running service the calls
// answer false or nothing (the failure is logged, never shown). Items go to the default
// collection, which the desktop unlocks at login.

#include "sys/CredentialStore.h"

namespace platform {

class SecretServiceStore final : public CredentialStore {
public:
    // The label the desktop's key manager shows for items of this store.
    explicit SecretServiceStore(std::string label = "eTrade");

    bool store(const CredentialKey& key, const Secret<std::string>& text) override;
    std::optional<Secret<std::string>> find(const CredentialKey& key) override;
    bool remove(const CredentialKey& key) override;

    // True when a Secret Service answers on the session bus now.
    static bool available();

private:
    std::string label_;
};

}  // namespace platform
