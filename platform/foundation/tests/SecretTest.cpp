#include "foundation/Secret.h"

#include "testsupport/WipeLog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>

using platform::Secret;
using platform::test::WipeLog;

namespace {

struct Schedule {
    unsigned char key[24];
    unsigned int rounds[16];
};

}  // namespace

TEST(Secret, WipeIsRecordedAndClearsEveryByte) {
    WipeLog log;
    unsigned char bytes[40];
    std::memset(bytes, 0xA5, sizeof bytes);
    platform::secureWipe(bytes, sizeof bytes);
    EXPECT_TRUE(log.covers(bytes, sizeof bytes));
    for (unsigned char b : bytes) EXPECT_EQ(b, 0);
    platform::secureWipe(nullptr, 8);  // nothing to wipe, nothing recorded
    platform::secureWipe(bytes, 0);
    EXPECT_EQ(log.wipes().size(), 1u);
}

TEST(Secret, RecordIsWipedOnDestructionAndReassignment) {
    // Built in storage the test keeps, so the bytes can be read after the destructor ran.
    alignas(Secret<Schedule>) unsigned char storage[sizeof(Secret<Schedule>)];
    auto* secret = new (storage) Secret<Schedule>();
    for (unsigned char& b : secret->get().key) EXPECT_EQ(b, 0) << "starts zeroed";
    std::memset(secret->get().key, 0x5C, sizeof secret->get().key);

    WipeLog log;
    Schedule other{};
    other.rounds[3] = 7;
    *secret = other;  // reassignment wipes the old record first
    EXPECT_TRUE(log.covers(&secret->get(), sizeof(Schedule)));
    EXPECT_EQ(secret->get().rounds[3], 7u);
    EXPECT_EQ(secret->get().key[0], 0);

    log.clear();
    secret->~Secret<Schedule>();
    EXPECT_TRUE(log.covers(storage, sizeof(Schedule)));
    for (unsigned char b : storage) EXPECT_EQ(b, 0);
}

TEST(Secret, MovingLeavesTheSourceWiped) {
    Secret<std::array<unsigned char, 16>> a;
    a.get().fill(0x11);
    WipeLog log;
    Secret<std::array<unsigned char, 16>> b(std::move(a));
    EXPECT_EQ(b.get()[15], 0x11);
    EXPECT_EQ(a.get()[0], 0);  // NOLINT: the moved-from secret is wiped, not unspecified
    EXPECT_TRUE(log.covers(&a.get(), 16));

    Secret<std::array<unsigned char, 16>> c;
    c.get().fill(0x22);
    log.clear();
    c = std::move(b);
    EXPECT_TRUE(log.covers(&b.get(), 16));  // NOLINT(bugprone-use-after-move): the moved-from secret is wiped
    EXPECT_EQ(c.get()[0], 0x11);
    static_assert(!std::is_copy_constructible_v<Secret<std::array<unsigned char, 16>>>);
    static_assert(!std::is_copy_assignable_v<Secret<std::string>>);
    static_assert(std::is_nothrow_move_constructible_v<Secret<std::string>>);
}

TEST(Secret, VectorOfElementsIsWipedWhenLetGo) {
    WipeLog log;
    const std::uint32_t* where = nullptr;
    {
        Secret<std::vector<std::uint32_t>> table(44);
        EXPECT_EQ(table.size(), 44u);
        table[43] = 0xDEADBEEF;
        where = table.data();
        Secret<std::vector<std::uint32_t>> moved(std::move(table));
        EXPECT_TRUE(table.empty());  // NOLINT: documented state after a move
        EXPECT_EQ(moved.data(), where);
        EXPECT_EQ(log.countOfSize(44 * 4), 0u);
    }
    EXPECT_TRUE(log.covers(where, 44 * 4));
}

TEST(Secret, TextKeepsItsValueAndWipesWhatItLeaves) {
    WipeLog log;
    Secret<std::string> text = "user:pa55";
    EXPECT_EQ(text.view(), "user:pa55");
    EXPECT_STREQ(text.c_str(), "user:pa55");
    EXPECT_EQ(text.size(), 9u);
    const char* first = text.c_str();

    text.append("word");  // grows into a new block; the old one is wiped first
    EXPECT_EQ(text, "user:pa55word");
    EXPECT_TRUE(log.covers(first, 10));

    const char* second = text.c_str();
    text = "short";
    EXPECT_TRUE(log.covers(second, 14));
    EXPECT_EQ(text, std::string("short"));

    Secret<std::string> copy = text.copy();
    EXPECT_EQ(copy, text);
    EXPECT_NE(copy.c_str(), text.c_str());

    const char* third = text.c_str();
    Secret<std::string> moved = std::move(text);
    EXPECT_EQ(moved.c_str(), third);  // the block moves with the text
    EXPECT_TRUE(text.empty());  // NOLINT: documented state after a move
    EXPECT_STREQ(text.c_str(), "");

    moved.clear();
    EXPECT_TRUE(log.covers(third, 6));
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved, "");
}

TEST(Secret, TextEdgeCases) {
    Secret<std::string> empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.c_str(), "");
    Secret<std::string> fromNull = static_cast<const char*>(nullptr);
    EXPECT_TRUE(fromNull.empty());
    Secret<std::string> self = "abc";
    self.append(self.view());  // appending its own text is safe
    EXPECT_EQ(self, "abcabc");
    self.assign(self.view().substr(2));
    EXPECT_EQ(self, "cabc");
    Secret<std::string> withNul(std::string_view("a\0b", 3));
    EXPECT_EQ(withNul.size(), 3u);
    auto& same = self;
    self = std::move(same);  // self-move keeps the text
    EXPECT_EQ(self, "cabc");
}
