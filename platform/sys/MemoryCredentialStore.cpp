/*
 * Keeps credentials in an ordered map: storing under an existing key replaces the text kept there,
 * and a lookup hands out a copy so the item stays.
 */
#include "sys/MemoryCredentialStore.h"

namespace platform {

bool MemoryCredentialStore::store(const CredentialKey& key, const Secret<std::string>& text) {
    if (failStores) return false;
    items_[key] = text.view();
    return true;
}

std::optional<Secret<std::string>> MemoryCredentialStore::find(const CredentialKey& key) {
    const auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second.copy();
}

bool MemoryCredentialStore::remove(const CredentialKey& key) { return items_.erase(key) > 0; }

}  // namespace platform
