#pragma once
// Credential items kept in this process only; gone when the object goes. One thread at a
// time. `failStores` makes every store fail, as an unreachable store would.

#include "sys/CredentialStore.h"

#include <map>

namespace platform {

class MemoryCredentialStore final : public CredentialStore {
public:
    bool store(const CredentialKey& key, const Secret<std::string>& text) override;
    std::optional<Secret<std::string>> find(const CredentialKey& key) override;
    bool remove(const CredentialKey& key) override;

    std::size_t size() const { return items_.size(); }
    bool failStores = false;

private:
    std::map<CredentialKey, Secret<std::string>> items_;
};

}  // namespace platform
