#include "sys/SecretServiceStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace platform {
namespace {

// Runs only where a Secret Service answers: "ctest -R SecretService" starts a private
// session bus with its own key daemon for it (scripts/secret-service-test.sh).
TEST(SecretServiceStoreTest, StoresFindsReplacesAndRemoves) {
    if (!SecretServiceStore::available()) {
        GTEST_SKIP() << "no Secret Service on the session bus; the credential store is not exercised here";
    }
    SecretServiceStore store("etrade test");
    // A key of this process only, so parallel runs never meet.
    const CredentialKey key{"etrade-test-" + std::to_string(getpid()), "account", ""};
    store.remove(key);
    EXPECT_FALSE(store.find(key));

    ASSERT_TRUE(store.store(key, "first"));
    ASSERT_TRUE(store.store(key, "second"));
    const auto found = store.find(key);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "second");

    CredentialKey grouped = key;
    grouped.group = "team";
    EXPECT_FALSE(store.find(grouped));

    EXPECT_TRUE(store.remove(key));
    EXPECT_FALSE(store.find(key));
    EXPECT_FALSE(store.remove(key));
}

}  // namespace
}  // namespace platform
