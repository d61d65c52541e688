// The owed requests kept while the program is not running: they read back as written, the
// file is the user's alone, a file that does not read back whole is set aside, never
// trusted in part, and one that cannot be read at all is left as it is.
#include "records/OwedRequestsKept.h"

#include "foundation/FileIO.h"
#include "testsupport/BlockedPath.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using etrade::AnsweredNumbers;
using etrade::OwedRequest;
using etrade::OwedRequestsKept;
namespace fs = std::filesystem;

std::vector<OwedRequest> someOwed() {
    OwedRequest order;
    order.account = "10000001";
    order.what = "买入 600000,价格9.50,数量200股";
    order.code = "600000";
    order.side = 0;
    order.price = "9.50";
    order.quantity = "200";
    order.sentAt = 10 * 3600 + 5;
    order.sentDay = 20261215;
    OwedRequest transfer;
    transfer.kind = OwedRequest::Kind::Transfer;
    transfer.account = "20000002";
    transfer.what = "银行转证券(转入) 工商银行 1000元";
    transfer.bank = "0102";
    transfer.direction = 0;
    transfer.amount = "1000";
    return {order, transfer};
}

AnsweredNumbers someAnswered() {
    AnsweredNumbers answered;
    answered.addContract("10000001", "8", {20261215, 10 * 3600 + 7});
    answered.addSerial("20000002", "SN9", {20261215, 11 * 3600});
    return answered;
}

TEST(OwedRequestsKeptTest, WhatIsKeptReadsBackAsWrittenFromAFileOfTheUsersAlone) {
    platform::test::TempHome home;
    home.useXdgFolders();
    const fs::path path = OwedRequestsKept::pathFor("QOR");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(OwedRequestsKept::save(path, someOwed()));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::vector<OwedRequest> read = OwedRequestsKept::load(path);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].what, someOwed()[0].what);
    EXPECT_EQ(read[0].side, 0);
    EXPECT_EQ(read[0].price, "9.50");
    EXPECT_EQ(read[0].quantity, "200");
    EXPECT_EQ(read[0].sentAt, 10 * 3600 + 5);
    EXPECT_EQ(read[0].sentDay, 20261215);
    EXPECT_EQ(read[1].sentAt, -1);
    EXPECT_EQ(read[1].sentDay, 0);
    EXPECT_EQ(read[1].kind, OwedRequest::Kind::Transfer);
    EXPECT_EQ(read[1].account, "20000002");
    EXPECT_EQ(read[1].bank, "0102");
    EXPECT_EQ(read[1].direction, 0);
    // The day's answered numbers with them, and alone.
    ASSERT_TRUE(OwedRequestsKept::save(path, someOwed(), someAnswered()));
    EXPECT_EQ(OwedRequestsKept::read(path).kept.answered.contracts, someAnswered().contracts);
    EXPECT_EQ(OwedRequestsKept::read(path).kept.answered.serials, someAnswered().serials);
    ASSERT_TRUE(OwedRequestsKept::save(path, {}, someAnswered()));
    EXPECT_TRUE(OwedRequestsKept::read(path).kept.owed.empty());
    EXPECT_EQ(OwedRequestsKept::read(path).kept.answered.contracts, someAnswered().contracts);
    // None owed nor answered: no file is left.
    ASSERT_TRUE(OwedRequestsKept::save(path, {}));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(OwedRequestsKept::load(path).empty());
    EXPECT_TRUE(OwedRequestsKept::pathFor("").empty());
    EXPECT_TRUE(OwedRequestsKept::pathFor("..").empty());
}

TEST(OwedRequestsKeptTest, AFileThatDoesNotReadBackWholeIsSetAside) {
    const platform::Bytes good = OwedRequestsKept::encode(someOwed());
    const platform::Bytes withAnswers = OwedRequestsKept::encode({}, someAnswered());
    const auto answersChanged = [&](std::size_t at, std::uint8_t to) {
        platform::Bytes b = withAnswers;
        b.at(at) = to;
        return b;
    };
    const auto changed = [&](std::size_t at, std::uint8_t to) {
        platform::Bytes b = good;
        b.at(at) = to;
        return b;
    };
    const struct {
        const char* name;
        platform::Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"cut short", platform::Bytes(good.begin(), good.end() - 3)},
        {"cut in the head", platform::Bytes(good.begin(), good.begin() + 8)},
        {"bytes after the end",
         [&] {
             platform::Bytes b = good;
             b.push_back(0);
             return b;
         }()},
        {"another format", changed(0, 'X')},
        {"another version", changed(6, 9)},
        {"more requests than it holds", changed(7, 3)},
        {"too many requests", changed(10, 0x7f)},
        {"no such kind", changed(11, 7)},
        {"no such side", changed(12, 5)},
        {"a text longer than the file", changed(23, 0x7f)},
        {"a send time past the day's end", changed(good.size() - 9, 0x7f)},
        {"a negative day", changed(good.size() - 5, 0x80)},
        {"more answered numbers than it holds", changed(good.size() - 4, 1)},
        {"no such kind of number", answersChanged(15, 2)},
        {"an answer's time past the day's end", answersChanged(withAnswers.size() - 1, 0x7f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(OwedRequestsKept::decode(c.bytes).has_value());
        platform::test::TempHome home;
        home.useXdgFolders();
        const fs::path path = OwedRequestsKept::pathFor("QOR");
        fs::create_directories(path.parent_path());
        std::error_code error;
        ASSERT_TRUE(platform::FileIO::writeAtomically(path, c.bytes, error));
        EXPECT_TRUE(OwedRequestsKept::load(path).empty());
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(fs::exists(path.string() + ".corrupt"));
    }
    EXPECT_TRUE(OwedRequestsKept::decode(good).has_value());
    EXPECT_TRUE(OwedRequestsKept::decode(withAnswers).has_value());
}

// A file kept before the answered numbers were: its requests read, their send times not
// known (they were by another server's clock than the broker's), and no numbers.
TEST(OwedRequestsKeptTest, AFileOfTheVersionBeforeReadsWithItsSendTimesNotKnown) {
    platform::Bytes bytes = OwedRequestsKept::encode(someOwed());
    bytes.at(6) = 1;
    bytes.resize(bytes.size() - 4);  // no count of answered numbers
    const auto kept = OwedRequestsKept::decodeKept(bytes);
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->owed.size(), 2u);
    EXPECT_EQ(kept->owed[0].what, someOwed()[0].what);
    EXPECT_EQ(kept->owed[0].sentDay, 20261215);
    EXPECT_EQ(kept->owed[0].sentAt, -1);
    EXPECT_TRUE(kept->answered.empty());
}

// A whole file that cannot be read (no permission here; an I/O error alike) holds requests
// still owed: it is left where it is, as it is, and the reader is told why.
TEST(OwedRequestsKeptTest, AFileThatCannotBeReadIsLeftAsItIs) {
    platform::test::TempHome home;
    home.useXdgFolders();
    const fs::path path = OwedRequestsKept::pathFor("QOR");
    ASSERT_TRUE(OwedRequestsKept::save(path, someOwed(), someAnswered()));
    const platform::Bytes before = OwedRequestsKept::encode(someOwed(), someAnswered());
    bool inPlace = true;
    {
        const auto blocked = platform::test::BlockedPath::unreadableInPlace(path);
        SCOPED_TRACE(blocked.description());
        inPlace = blocked.how() != platform::test::BlockedPath::How::WrongKind;
        const OwedRequestsKept::Read read = OwedRequestsKept::read(path);
        EXPECT_EQ(read.unreadable, inPlace ? std::errc::permission_denied : std::errc::is_a_directory);
        EXPECT_TRUE(read.kept.owed.empty());
        EXPECT_FALSE(fs::exists(path.string() + ".corrupt"));
    }
    // A folder put in the file's place took the file with it.
    if (!inPlace) return;
    std::error_code error;
    const auto bytes = platform::FileIO::readFile(path, 1 << 20, error);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, before);
}

// More owed than a file holds: the newest are kept and the file still reads back.
TEST(OwedRequestsKeptTest, MoreThanAFileHoldsKeepsTheNewest) {
    std::vector<OwedRequest> owed(OwedRequestsKept::kMaxKept + 2, someOwed()[0]);
    owed.back().what = "the newest";
    const auto read = OwedRequestsKept::decode(OwedRequestsKept::encode(owed));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), OwedRequestsKept::kMaxKept);
    EXPECT_EQ(read->back().what, "the newest");
}

TEST(OwedRequestsKeptTest, TheQuitQuestionNamesTheAccountsOwnOnly) {
    EXPECT_EQ(OwedRequestsKept::quitQuestion(someOwed(), "10000001"),
              "你确定要退出交易系统吗？\r\r以下请求的结果仍未知,将在该账户下次登录后向券商查询:\r"
              "委托:买入 600000,价格9.50,数量200股");
    EXPECT_EQ(OwedRequestsKept::quitQuestion(someOwed(), "30000003"), "你确定要退出交易系统吗？");
}

}  // namespace
