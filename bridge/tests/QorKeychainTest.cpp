/*
 * Checks a keychain that stores values as text in a credential store and keeps a device id in a
 * file of its own. Values go through setValue and valueForKey, where key and group together name
 * an item. The device id is made on the first request and must then stay the same for later
 * objects that use the same file. An in-memory store and a temporary folder stand in for the
 * machine.
 */
#include "bridge/util/QorKeychain.h"

#include "sys/MemoryCredentialStore.h"
#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace bridge::test {
namespace {

// Members are built in the order they are declared, so the folder and the store must come before
// the keychain that is given both. The keychain works on this very store: setting failStores later
// changes what setValue returns.
class QorKeychainTest : public ::testing::Test {
protected:
    platform::test::TempDir dir_{"keychain"};
    platform::MemoryCredentialStore store_;
    QorKeychain keychain_{store_, dir_ / "data" / "deviceid"};
};

Value Record() {
    ValueMap map;
    map.set("user", Value("zhang"));
    map.set("count", Value(std::int64_t{3}));
    return Value(std::move(map));
}

TEST_F(QorKeychainTest, SetGetReplaceDelete) {
    EXPECT_FALSE(keychain_.valueForKey("k"));
    EXPECT_FALSE(keychain_.deleteValueForKey("k"));

    ASSERT_TRUE(keychain_.setValue(Record(), "k"));
    EXPECT_EQ(keychain_.valueForKey("k"), Record());
    ASSERT_TRUE(keychain_.setValue(Value("second"), "k"));
    // The second setValue replaced the item under the same key; a leftover first item would make
    // this 2.
    EXPECT_EQ(store_.size(), 1u);
    EXPECT_EQ(keychain_.valueForKey("k"), Value("second"));

    EXPECT_TRUE(keychain_.deleteValueForKey("k"));
    EXPECT_FALSE(keychain_.valueForKey("k"));
    EXPECT_FALSE(keychain_.deleteValueForKey("k"));
}

TEST_F(QorKeychainTest, GroupsKeepTheirOwnItems) {
    ASSERT_TRUE(keychain_.setValue(Value("plain"), "k"));
    ASSERT_TRUE(keychain_.setValue(Value("shared"), "k", std::string("team")));
    EXPECT_EQ(keychain_.valueForKey("k"), Value("plain"));
    EXPECT_EQ(keychain_.valueForKey("k", std::string("team")), Value("shared"));
    // The key serves as both service and account, so the group alone separates the two items
    // stored above.
    const platform::CredentialKey key = QorKeychain::getKeychainQuery("k", std::string("team"));
    EXPECT_EQ(key.service, "k");
    EXPECT_EQ(key.account, "k");
    EXPECT_EQ(key.group, "team");
}

// Raw bytes and NaN have no JSON form. The refusal must come before the stored item is touched,
// and a failing store must not lose it either, so a replacement may not begin by deleting the old
// value.
TEST_F(QorKeychainTest, AValueWithoutATextFormKeepsTheOldOne) {
    ASSERT_TRUE(keychain_.setValue(Value("old"), "k"));
    EXPECT_FALSE(keychain_.setValue(Value(Value::Bytes{1, 2, 3}), "k"));
    EXPECT_FALSE(keychain_.setValue(Value(std::nan("")), "k"));
    EXPECT_EQ(keychain_.valueForKey("k"), Value("old"));

    store_.failStores = true;
    EXPECT_FALSE(keychain_.setValue(Value("new"), "k"));
    EXPECT_EQ(keychain_.valueForKey("k"), Value("old"));
}

TEST_F(QorKeychainTest, AnItemThatIsNotOursReadsAsNothing) {
    // This writes through the store directly, under the same query that valueForKey uses, because
    // setValue could not produce text that fails to parse.
    ASSERT_TRUE(store_.store(QorKeychain::getKeychainQuery("k", std::nullopt), "not json {"));
    EXPECT_FALSE(keychain_.valueForKey("k"));
}

TEST_F(QorKeychainTest, TheDeviceIdIsMadeOnceAndKept) {
    const std::string id = keychain_.getQorIDFV();
    ASSERT_EQ(id.size(), 7u + 36u) << id;
    EXPECT_EQ(id.rfind("QorMac_", 0), 0u);
    // In a UUID the version digit follows 8 digits, a dash, 4 digits and another dash, hence
    // offset 14 after the prefix of 7 characters.
    EXPECT_EQ(id[7 + 14], '4');  // a random (version 4) UUID
    EXPECT_EQ(keychain_.getQorIDFV(), id);

    QorKeychain nextRun(store_, dir_ / "data" / "deviceid");
    EXPECT_EQ(nextRun.getQorIDFV(), id);

    // The store is the same and only the file differs, so a different id proves that the id
    // belongs to the file and not to the store.
    QorKeychain otherMachine(store_, dir_ / "other" / "deviceid");
    EXPECT_NE(otherMachine.getQorIDFV(), id);
}

TEST_F(QorKeychainTest, AGarbledDeviceIdFileIsReplaced) {
    std::filesystem::create_directories(dir_ / "data");
    ASSERT_TRUE(platform::test::writeFile((dir_ / "data" / "deviceid").string(), "not-a-uuid\n"));
    // Text that is no UUID is not used as an id. The new id must also be written over it, or the
    // second object below would make yet another one.
    const std::string id = keychain_.getQorIDFV();
    EXPECT_EQ(id.size(), 43u);
    QorKeychain nextRun(store_, dir_ / "data" / "deviceid");
    EXPECT_EQ(nextRun.getQorIDFV(), id);
}

}  // namespace
}  // namespace bridge::test
