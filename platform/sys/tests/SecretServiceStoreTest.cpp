#include "sys/SecretServiceStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// CTest runs these cases only through scripts/secret-service-test.sh, which starts a private
// session bus with its own key daemon and sets ETRADE_SECRET_SERVICE_REQUIRED: there a
// service that does not answer fails them. Run by hand without a service they skip.
bool serviceRequired() {
    const char* value = std::getenv("ETRADE_SECRET_SERVICE_REQUIRED");
    return value && *value && std::strcmp(value, "0") != 0;
}

class SecretServiceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (SecretServiceStore::available()) return;
        if (serviceRequired()) FAIL() << "no Secret Service on the session bus, though this run needs one";
        GTEST_SKIP() << "no Secret Service on the session bus; the credential store is not exercised here";
    }
    void TearDown() override {
        for (const CredentialKey& key : used_) store_.remove(key);
    }

    // A key of this process only, so parallel runs never meet; removed at the end.
    CredentialKey key(const std::string& account, const std::string& group = "") {
        CredentialKey made{"etrade-test-" + std::to_string(getpid()), account, group};
        used_.push_back(made);
        return made;
    }

    SecretServiceStore store_{"etrade test"};

private:
    std::vector<CredentialKey> used_;
};

TEST_F(SecretServiceStoreTest, StoresFindsReplacesAndRemoves) {
    const CredentialKey account = key("account");
    store_.remove(account);
    EXPECT_FALSE(store_.find(account));

    ASSERT_TRUE(store_.store(account, "first"));
    ASSERT_TRUE(store_.store(account, "second"));
    const auto found = store_.find(account);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "second");

    EXPECT_TRUE(store_.remove(account));
    EXPECT_FALSE(store_.find(account));
    EXPECT_FALSE(store_.remove(account));
}

TEST_F(SecretServiceStoreTest, AnItemIsFoundOnlyUnderItsOwnKeyAndKeepsItsBytes) {
    // Not plain ASCII, with a separator and spaces, longer than any fixed buffer.
    const std::string secret = "p\xc3\xa4ss w\xe5\xaf\x86\xe7\xa0\x81|;&=" + std::string(600, 'x') + " end";
    const CredentialKey owner = key("alice", "team");
    ASSERT_TRUE(store_.store(owner, std::string_view(secret)));

    // Every key that differs in one text, or is the start of it, finds nothing.
    CredentialKey otherService = owner;
    otherService.service += "-other";
    const std::vector<CredentialKey> strangers = {
        key("alic", "team"), key("alice2", "team"), key("alice"), key("alice", "tea"), key("", "team"), otherService,
    };
    for (const CredentialKey& stranger : strangers) {
        EXPECT_FALSE(store_.find(stranger)) << stranger.service << "/" << stranger.account << "/" << stranger.group;
    }

    // A neighbour's item is its own: storing and removing it leaves the owner's as it was.
    const CredentialKey neighbour = key("alice");
    ASSERT_TRUE(store_.store(neighbour, "neighbour's"));
    SecretServiceStore anotherLabel("another label");
    const auto found = anotherLabel.find(owner);
    ASSERT_TRUE(found) << "the secret was lost";
    EXPECT_EQ(*found, secret);
    EXPECT_TRUE(store_.remove(neighbour));
    const auto still = store_.find(owner);
    ASSERT_TRUE(still) << "removing a neighbour lost the secret";
    EXPECT_EQ(*still, secret);
    EXPECT_FALSE(store_.find(neighbour));
}

}  // namespace
}  // namespace platform
