// The owed requests kept while the program is not running: they read back as written, the
// file is the user's alone, a file that does not read back whole is set aside, never
// trusted in part, and one that cannot be read at all is left as it is.
#include "records/OwedRequestsKept.h"

#include "foundation/Bytes.h"
#include "foundation/FileIO.h"
#include "testsupport/BlockedPath.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
    order.sentSteady = 86400 * 3 + 5;
    order.link = "127.0.0.1:7708#1765000000000000.1";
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
    answered.addContract("10000001", "8", {20261215, 10 * 3600 + 7, 86400 * 3 + 7},
                         "127.0.0.1:7708#1765000000000000.1");
    answered.addSerial("20000002", "SN9", {20261215, 11 * 3600});
    return answered;
}

void putText(platform::ByteWriter& out, const std::string& text) {
    out.u32le(static_cast<std::uint32_t>(text.size()));
    out.bytes(text);
}

// A file as a version before this one wrote it: 1 the requests alone, 2 and the answered
// numbers, neither with the connection nor the monotonic clock.
platform::Bytes olderFile(std::uint8_t version, const std::vector<OwedRequest>& owed, const AnsweredNumbers& answered) {
    platform::Bytes bytes;
    platform::ByteWriter out(bytes);
    out.bytes(std::string_view("ETOWED"));
    out.u8(version);
    out.u32le(static_cast<std::uint32_t>(owed.size()));
    for (const OwedRequest& o : owed) {
        out.u8(static_cast<std::uint8_t>(o.kind));
        out.u32le(static_cast<std::uint32_t>(o.side));
        out.u32le(static_cast<std::uint32_t>(o.direction));
        for (const std::string* text :
             {&o.account, &o.what, &o.code, &o.price, &o.quantity, &o.contract, &o.bank, &o.amount})
            putText(out, *text);
        out.u32le(static_cast<std::uint32_t>(o.sentAt));
        out.u32le(static_cast<std::uint32_t>(o.sentDay));
    }
    if (version == 1) return bytes;
    out.u32le(static_cast<std::uint32_t>(answered.contracts.size() + answered.serials.size()));
    for (const auto* numbers : {&answered.contracts, &answered.serials})
        for (const auto& [key, came] : *numbers) {
            out.u8(numbers == &answered.contracts ? 0 : 1);
            putText(out, key.first);
            putText(out, key.second);
            out.u32le(static_cast<std::uint32_t>(came.day));
            out.u32le(static_cast<std::uint32_t>(came.at));
        }
    return bytes;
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
    EXPECT_EQ(read[0].sentSteady, someOwed()[0].sentSteady);
    EXPECT_EQ(read[0].link, someOwed()[0].link);
    EXPECT_EQ(read[1].sentAt, -1);
    EXPECT_EQ(read[1].sentSteady, -1);
    EXPECT_TRUE(read[1].link.empty());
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
    // A password change in doubt with them, and alone: which account and which password,
    // nothing more.
    const std::vector<etrade::PasswordInDoubt> doubts = {{"10000001", etrade::PasswordInDoubt::Kind::Trade},
                                                         {"20000002", etrade::PasswordInDoubt::Kind::Fund}};
    ASSERT_TRUE(OwedRequestsKept::save(path, someOwed(), someAnswered(), doubts));
    EXPECT_EQ(OwedRequestsKept::read(path).kept.doubts, doubts);
    ASSERT_TRUE(OwedRequestsKept::save(path, {}, {}, doubts));
    EXPECT_EQ(OwedRequestsKept::read(path).kept.doubts, doubts);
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
    const platform::Bytes doubts =
        OwedRequestsKept::encode({}, {}, {{"10000001", etrade::PasswordInDoubt::Kind::Fund}});
    const auto doubtsChanged = [&](std::size_t at, std::uint8_t to) {
        platform::Bytes b = doubts;
        b.at(at) = to;
        return b;
    };
    const platform::Bytes tooManyDoubts = [] {
        platform::Bytes b = OwedRequestsKept::encode(
            {}, {},
            std::vector<etrade::PasswordInDoubt>(OwedRequestsKept::kMaxDoubts,
                                                 {"10000001", etrade::PasswordInDoubt::Kind::Trade}));
        b.at(15) = OwedRequestsKept::kMaxDoubts + 1;
        platform::ByteWriter out(b);
        out.u8(0);
        putText(out, "10000002");
        return b;
    }();
    // One request written ahead, alone: its list's count after the head and three counts of
    // none (owed, answered, password changes).
    const platform::Bytes ahead = [] {
        OwedRequest o = someOwed()[0];
        o.fromUnclosedRun = true;
        return OwedRequestsKept::encode({o});
    }();
    constexpr std::size_t aheadAt = 7 + 3 * 4;
    const auto aheadChanged = [&](std::size_t at, std::uint8_t to) {
        platform::Bytes b = ahead;
        b.at(at) = to;
        return b;
    };
    // Every number well formed, one more of them than a file may hold.
    const platform::Bytes tooManyAnswered = [] {
        AnsweredNumbers many;
        for (std::size_t i = 0; i <= OwedRequestsKept::kMaxAnswered; ++i)
            many.addContract("10000001", std::to_string(i), {20261215, 1});
        platform::Bytes b = olderFile(2, {}, many);
        EXPECT_EQ(b.at(11), (OwedRequestsKept::kMaxAnswered + 1) & 0xff);
        return b;
    }();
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
        {"a send time past the day's end", changed(good.size() - 25, 0x7f)},
        {"a negative day", changed(good.size() - 21, 0x80)},
        {"a connection's name longer than the file", changed(good.size() - 17, 0x7f)},
        {"a monotonic reading below none", changed(good.size() - 16, 0xfe)},
        {"more answered numbers than it holds", changed(good.size() - 8, 1)},
        {"no such kind of number", answersChanged(15, 2)},
        {"an answer's time past the day's end", answersChanged(withAnswers.size() - 17, 0x7f)},
        {"an answer's connection longer than the file", answersChanged(withAnswers.size() - 13, 0x7f)},
        {"an answer's monotonic reading below none", answersChanged(withAnswers.size() - 12, 0xfe)},
        {"more password changes than it holds", changed(good.size() - 4, 1)},
        {"no such kind of password", doubtsChanged(doubts.size() - 13, 2)},
        {"a password change of no account",
         OwedRequestsKept::encode({}, {}, {{"", etrade::PasswordInDoubt::Kind::Trade}})},
        {"more password changes than a file holds", tooManyDoubts},
        {"more answered numbers than a file holds", tooManyAnswered},
        {"a request written ahead cut short", platform::Bytes(ahead.begin(), ahead.end() - 5)},
        {"more written ahead than it holds", aheadChanged(aheadAt, 2)},
        {"no such kind written ahead", aheadChanged(aheadAt + 4, 7)},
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
        // The reader is told where it went: it may have held requests still owed.
        const OwedRequestsKept::Read read = OwedRequestsKept::read(path);
        EXPECT_TRUE(read.kept.owed.empty());
        EXPECT_FALSE(read.unreadable);
        EXPECT_EQ(read.damaged, fs::path(path.string() + ".corrupt"));
        EXPECT_TRUE(read.setAside);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(fs::exists(path.string() + ".corrupt"));
        // Gone aside, it is not told again.
        EXPECT_FALSE(OwedRequestsKept::read(path).damaged);
    }
    EXPECT_TRUE(OwedRequestsKept::decode(good).has_value());
    EXPECT_TRUE(OwedRequestsKept::decode(withAnswers).has_value());
    EXPECT_TRUE(OwedRequestsKept::decode(doubts).has_value());
}

// The requests written ahead as they went out read back after the owed ones, marked as left
// by a run that ended without closing, each as written. A file without any is laid out as
// before them, so a program of that version still reads it.
TEST(OwedRequestsKeptTest, RequestsWrittenAheadReadBackMarkedAndAFileWithoutAnyIsAsBefore) {
    std::vector<OwedRequest> owed = someOwed();
    OwedRequest ahead = someOwed()[0];
    ahead.what = "卖出 600000,价格9.60,数量100股";
    ahead.side = 1;
    ahead.fromUnclosedRun = true;
    // Among the owed, as the hub hands them over: written after them all the same.
    owed.insert(owed.begin() + 1, ahead);
    const platform::Bytes bytes = OwedRequestsKept::encode(owed, someAnswered());
    EXPECT_EQ(bytes.at(6), 4);
    const auto kept = OwedRequestsKept::decodeKept(bytes);
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->owed.size(), 3u);
    EXPECT_EQ(kept->owed[0].what, someOwed()[0].what);
    EXPECT_EQ(kept->owed[1].what, someOwed()[1].what);
    EXPECT_FALSE(kept->owed[0].fromUnclosedRun);
    EXPECT_FALSE(kept->owed[1].fromUnclosedRun);
    EXPECT_TRUE(kept->owed[2].fromUnclosedRun);
    EXPECT_EQ(kept->owed[2].what, ahead.what);
    EXPECT_EQ(kept->owed[2].side, 1);
    EXPECT_EQ(kept->owed[2].sentAt, ahead.sentAt);
    EXPECT_EQ(kept->owed[2].sentSteady, ahead.sentSteady);
    EXPECT_EQ(kept->owed[2].link, ahead.link);
    EXPECT_EQ(kept->answered.contracts, someAnswered().contracts);
    // Written again as read: the same bytes.
    EXPECT_EQ(OwedRequestsKept::encode(kept->owed, kept->answered, kept->doubts), bytes);
    // None written ahead: the layout of version 3, with nothing after the password changes.
    const platform::Bytes before = OwedRequestsKept::encode(someOwed(), someAnswered());
    EXPECT_EQ(before.at(6), 3);
    platform::Bytes asVersion4 = before;
    asVersion4.at(6) = 4;
    asVersion4.insert(asVersion4.end(), {0, 0, 0, 0});
    EXPECT_FALSE(OwedRequestsKept::decodeKept(asVersion4).has_value());
    const auto read = OwedRequestsKept::decodeKept(before);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->owed.size(), 2u);
    EXPECT_FALSE(read->owed[0].fromUnclosedRun);
    EXPECT_FALSE(read->owed[1].fromUnclosedRun);
}

// A file kept by a version before: its requests read, with the connection and the monotonic
// clock not known (so no broker clock rules a row out for them); one before the answered
// numbers were kept has its send times not known too (they were by another server's clock
// than the broker's), and no numbers.
TEST(OwedRequestsKeptTest, AFileOfAVersionBeforeReadsWithWhatItDidNotKeepNotKnown) {
    for (const std::uint8_t version : {1, 2}) {
        SCOPED_TRACE(version);
        const auto kept = OwedRequestsKept::decodeKept(olderFile(version, someOwed(), someAnswered()));
        ASSERT_TRUE(kept.has_value());
        ASSERT_EQ(kept->owed.size(), 2u);
        EXPECT_EQ(kept->owed[0].what, someOwed()[0].what);
        EXPECT_EQ(kept->owed[0].sentDay, 20261215);
        EXPECT_EQ(kept->owed[0].sentAt, version == 1 ? -1 : someOwed()[0].sentAt);
        EXPECT_EQ(kept->owed[0].sentSteady, -1);
        EXPECT_TRUE(kept->owed[0].link.empty());
        EXPECT_EQ(kept->answered.contracts.size(), version == 1 ? 0u : 1u);
        EXPECT_EQ(kept->answered.serials.size(), version == 1 ? 0u : 1u);
        for (const auto& [key, came] : kept->answered.contracts) {
            EXPECT_EQ(came.at, 10 * 3600 + 7);
            EXPECT_EQ(came.steady, -1);
            EXPECT_TRUE(came.link.empty());
        }
    }
}

// A late refusal's words are kept with the request they refused, empty words too; a file
// without one is written as the version before, which a program of that version reads.
// Words naming no request read, or one twice, are a damaged file.
TEST(OwedRequestsKeptTest, ALateRefusalsWordsReadBackWithTheirRequest) {
    std::vector<OwedRequest> owed = someOwed();
    EXPECT_EQ(OwedRequestsKept::encode(owed, someAnswered()).at(6), 3);
    owed[1].refusal = "银行余额不足";
    owed.push_back(someOwed()[0]);
    owed.back().refusal = std::string();
    const platform::Bytes bytes = OwedRequestsKept::encode(owed, someAnswered());
    EXPECT_EQ(bytes.at(6), 5);
    const auto kept = OwedRequestsKept::decodeKept(bytes);
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->owed.size(), 3u);
    EXPECT_FALSE(kept->owed[0].refusal.has_value());
    EXPECT_EQ(kept->owed[1].refusal.value_or("(none)"), "银行余额不足");
    EXPECT_EQ(kept->owed[2].refusal.value_or("(none)"), "");
    EXPECT_EQ(kept->owed[1].what, owed[1].what);
    EXPECT_EQ(kept->answered.contracts, someAnswered().contracts);
    EXPECT_EQ(OwedRequestsKept::encode(kept->owed, kept->answered), bytes);

    // The last request's refusal is the file's last bytes: its place, then empty words.
    const auto placed = [&](std::uint32_t at) {
        platform::Bytes b = bytes;
        b.at(b.size() - 8) = static_cast<std::uint8_t>(at);
        return b;
    };
    const auto counted = [&](std::uint8_t count) {
        platform::Bytes b = bytes;
        b.at(b.size() - 8 - 4 - 4 - std::string("银行余额不足").size() - 4) = count;
        return b;
    };
    EXPECT_TRUE(OwedRequestsKept::decodeKept(placed(2)).has_value());
    EXPECT_FALSE(OwedRequestsKept::decodeKept(placed(3)).has_value());
    EXPECT_FALSE(OwedRequestsKept::decodeKept(placed(1)).has_value());
    EXPECT_TRUE(OwedRequestsKept::decodeKept(counted(2)).has_value());
    EXPECT_FALSE(OwedRequestsKept::decodeKept(counted(4)).has_value());

    // One written ahead is placed after the owed ones, as they read back.
    std::vector<OwedRequest> mixed = owed;
    mixed.insert(mixed.begin(), someOwed()[1]);
    mixed.front().fromUnclosedRun = true;
    mixed.front().refusal = "资金不足";
    const auto aheadKept = OwedRequestsKept::decodeKept(OwedRequestsKept::encode(mixed, someAnswered()));
    ASSERT_TRUE(aheadKept.has_value());
    ASSERT_EQ(aheadKept->owed.size(), 4u);
    EXPECT_EQ(aheadKept->owed[1].refusal.value_or("(none)"), "银行余额不足");
    EXPECT_TRUE(aheadKept->owed[3].fromUnclosedRun);
    EXPECT_EQ(aheadKept->owed[3].refusal.value_or("(none)"), "资金不足");
}

// Every file written reads back, however long the texts it was given: a text longer than a
// file keeps is cut at a character and marked, the broker's words of a refusal the same at
// their own bound; a request whose words were cut is kept all the same.
TEST(OwedRequestsKeptTest, WhatIsWrittenReadsBackHoweverLongItsTexts) {
    platform::test::TempHome home;
    home.useXdgFolders();
    const fs::path path = OwedRequestsKept::pathFor("QOR");
    // Three bytes a character: a cut never splits one.
    const std::string huge = [] {
        std::string text;
        for (std::size_t i = 0; i < (5u << 20) / 3; ++i) text += "拒";
        return text;
    }();
    using Kind = etrade::PasswordInDoubt::Kind;
    const auto cutFrom = [](const std::string& read, const std::string& whole, std::size_t most) {
        return read.size() <= most && read.size() > most - 6 && read.ends_with("…") &&
            whole.starts_with(read.substr(0, read.size() - std::string("…").size()));
    };
    const struct {
        const char* name;
        std::function<void(std::vector<OwedRequest>&, AnsweredNumbers&, std::vector<etrade::PasswordInDoubt>&,
                           std::vector<etrade::PasswordChangeOut>&)>
            give;
        std::function<bool(const OwedRequestsKept::Kept&)> readsCut;
    } cases[] = {
        {"a late refusal's words", [&](auto& owed, auto&, auto&, auto&) { owed[1].refusal = huge; },
         [&](const auto& k) { return cutFrom(k.owed[1].refusal.value_or(""), huge, OwedRequestsKept::kMaxWordsSize); }},
        {"what a request was", [&](auto& owed, auto&, auto&, auto&) { owed[0].what = huge; },
         [&](const auto& k) { return cutFrom(k.owed[0].what, huge, OwedRequestsKept::kMaxTextSize); }},
        {"the number a late answer gave", [&](auto& owed, auto&, auto&, auto&) { owed[0].contract = huge; },
         [&](const auto& k) { return cutFrom(k.owed[0].contract, huge, OwedRequestsKept::kMaxTextSize); }},
        {"an answered number",
         [&](auto&, auto& answered, auto&, auto&) {
             answered.addContract("10000001", huge, {20261215, 1});
         },
         [&](const auto& k) {
             return std::any_of(k.answered.contracts.begin(), k.answered.contracts.end(), [&](const auto& entry) {
                 return cutFrom(entry.first.second, huge, OwedRequestsKept::kMaxTextSize);
             });
         }},
        {"a password change's account",
         [&](auto&, auto&, auto& doubts, auto& out) {
             doubts.push_back({huge, Kind::Trade});
             out.push_back({{huge, Kind::Fund}, 20261215, 3600});
         },
         [&](const auto& k) {
             return k.doubts.size() == 1 && cutFrom(k.doubts[0].account, huge, OwedRequestsKept::kMaxTextSize) &&
                 k.changesOut.size() == 1 &&
                 cutFrom(k.changesOut[0].change.account, huge, OwedRequestsKept::kMaxTextSize);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OwedRequest> owed = someOwed();
        AnsweredNumbers answered = someAnswered();
        std::vector<etrade::PasswordInDoubt> doubts;
        std::vector<etrade::PasswordChangeOut> changesOut;
        c.give(owed, answered, doubts, changesOut);
        std::error_code error;
        ASSERT_TRUE(OwedRequestsKept::save(path, owed, answered, doubts, changesOut, error));
        const OwedRequestsKept::Read read = OwedRequestsKept::read(path);
        ASSERT_FALSE(read.damaged);
        ASSERT_EQ(read.kept.owed.size(), 2u);
        EXPECT_TRUE(c.readsCut(read.kept));
        EXPECT_EQ(read.kept.owed[1].kind, OwedRequest::Kind::Transfer);
        // Read and written again: the same bytes, the cut not cut again.
        EXPECT_EQ(OwedRequestsKept::encode(read.kept.owed, read.kept.answered, read.kept.doubts, read.kept.changesOut),
                  OwedRequestsKept::encode(owed, answered, doubts, changesOut));
    }
    // The largest file there can be, every list full and every text over its bound, reads back whole.
    const std::string over(OwedRequestsKept::kMaxWordsSize + 1, 'x');
    std::vector<OwedRequest> full(2 * OwedRequestsKept::kMaxKept, someOwed()[0]);
    for (std::size_t i = 0; i < full.size(); ++i) {
        OwedRequest& o = full[i];
        for (std::string* text :
             {&o.account, &o.what, &o.code, &o.price, &o.quantity, &o.contract, &o.bank, &o.amount, &o.link})
            *text = over;
        o.refusal = over;
        o.fromUnclosedRun = i % 2 == 1;
    }
    AnsweredNumbers many;
    for (std::size_t i = 0; i < OwedRequestsKept::kMaxAnswered; ++i)
        many.addContract(over, std::to_string(i) + over, {20261215, 1}, over);
    const std::vector<etrade::PasswordInDoubt> doubts(OwedRequestsKept::kMaxDoubts, {over, Kind::Fund});
    const std::vector<etrade::PasswordChangeOut> changesOut(OwedRequestsKept::kMaxDoubts, {{over, Kind::Trade}, 0, -1});
    std::error_code error;
    ASSERT_TRUE(OwedRequestsKept::save(path, full, many, doubts, changesOut, error));
    EXPECT_LE(fs::file_size(path), OwedRequestsKept::kMaxFileSize);
    const OwedRequestsKept::Read read = OwedRequestsKept::read(path);
    ASSERT_FALSE(read.damaged);
    EXPECT_EQ(read.kept.owed.size(), full.size());
    EXPECT_EQ(read.kept.changesOut.size(), changesOut.size());
}

// A cash repayment is kept as any owed request, and a password change on the wire with when
// it went (never a password): both only in a file of the version that knows them. A file
// without either is laid out as before, so a program of that version still reads it; a
// repayment in a file of a version before is a damaged file.
TEST(OwedRequestsKeptTest, ARepaymentAndAPasswordChangeOnTheWireReadBackInAFileOfTheirVersion) {
    OwedRequest repayment;
    repayment.kind = OwedRequest::Kind::Repayment;
    repayment.account = "10000001";
    repayment.what = "现金还款 5000.00元";
    repayment.amount = "5000.00";
    repayment.fromUnclosedRun = true;
    const etrade::PasswordChangeOut change{{"10000001", etrade::PasswordInDoubt::Kind::Trade}, 20261215, 36000};
    const struct {
        const char* name;
        std::vector<OwedRequest> owed;
        std::vector<etrade::PasswordChangeOut> changesOut;
    } cases[] = {
        {"a repayment written ahead", {someOwed()[0], repayment}, {}},
        {"a password change on the wire", someOwed(), {change}},
        {"both", {repayment}, {change, change}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Bytes bytes = OwedRequestsKept::encode(c.owed, someAnswered(), {}, c.changesOut);
        EXPECT_EQ(bytes.at(6), 6);
        const auto kept = OwedRequestsKept::decodeKept(bytes);
        ASSERT_TRUE(kept.has_value());
        ASSERT_EQ(kept->owed.size(), c.owed.size());
        EXPECT_EQ(kept->changesOut, c.changesOut);
        for (std::size_t i = 0; i < c.owed.size(); ++i) {
            EXPECT_EQ(kept->owed[i].kind, c.owed[i].kind);
            EXPECT_EQ(kept->owed[i].what, c.owed[i].what);
            EXPECT_EQ(kept->owed[i].amount, c.owed[i].amount);
            EXPECT_EQ(kept->owed[i].fromUnclosedRun, c.owed[i].fromUnclosedRun);
        }
        EXPECT_EQ(OwedRequestsKept::encode(kept->owed, kept->answered, kept->doubts, kept->changesOut), bytes);
    }
    // Without either, as before.
    EXPECT_EQ(OwedRequestsKept::encode(someOwed(), someAnswered()).at(6), 3);
    OwedRequest owedRepayment = repayment;
    owedRepayment.fromUnclosedRun = false;
    platform::Bytes asVersion5 = OwedRequestsKept::encode({owedRepayment});
    asVersion5.at(6) = 5;
    asVersion5.resize(asVersion5.size() - 4);
    EXPECT_FALSE(OwedRequestsKept::decodeKept(asVersion5).has_value());
    // A change on the wire of no account, or of no such password, is a damaged file.
    platform::Bytes noSuchKind = OwedRequestsKept::encode({}, {}, {}, {change});
    noSuchKind.at(noSuchKind.size() - 8 - 8 - 4 - 1) = 2;
    EXPECT_FALSE(OwedRequestsKept::decodeKept(noSuchKind).has_value());
    EXPECT_FALSE(OwedRequestsKept::decodeKept(
                     OwedRequestsKept::encode({}, {}, {}, {{{"", etrade::PasswordInDoubt::Kind::Trade}, 0, -1}}))
                     .has_value());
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
        EXPECT_FALSE(read.damaged);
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

// More answered numbers than a file holds: the newest by when their answers came, of either
// kind, not those first in the numbers' order.
TEST(OwedRequestsKeptTest, MoreAnsweredNumbersThanAFileHoldsKeepsTheNewest) {
    AnsweredNumbers answered;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(OwedRequestsKept::kMaxAnswered); ++i)
        answered.addContract("10000001", std::to_string(100000 + i), {20261215, i + 1});
    answered.addSerial("10000001", "SN1", {20261215, 86000});
    answered.addContract("10000001", "0", {20261214, 86000});
    const auto read = OwedRequestsKept::decodeKept(OwedRequestsKept::encode({}, answered));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->answered.contracts.size() + read->answered.serials.size(), OwedRequestsKept::kMaxAnswered);
    EXPECT_EQ(read->answered.serials.count({"10000001", "SN1"}), 1u);
    EXPECT_EQ(read->answered.contracts.count({"10000001", std::to_string(100000 + OwedRequestsKept::kMaxAnswered - 1)}),
              1u);
    EXPECT_EQ(read->answered.contracts.count({"10000001", "100000"}), 0u);
    EXPECT_EQ(read->answered.contracts.count({"10000001", "0"}), 0u);
}

TEST(OwedRequestsKeptTest, TheQuitQuestionNamesTheAccountsOwnOnly) {
    EXPECT_EQ(OwedRequestsKept::quitQuestion(someOwed(), "10000001"),
              "你确定要退出交易系统吗？\r\r以下请求的结果仍未知,将在该账户下次登录后向券商查询:\r"
              "委托:买入 600000,价格9.50,数量200股");
    EXPECT_EQ(OwedRequestsKept::quitQuestion(someOwed(), "30000003"), "你确定要退出交易系统吗？");
}

// One whose late answer refused it has a known outcome: it is named apart, never as unknown.
TEST(OwedRequestsKeptTest, TheQuitQuestionNamesARefusedRequestApart) {
    std::vector<OwedRequest> owed = someOwed();
    OwedRequest refused = owed[0];
    refused.what = "卖出 600000,价格9.80,数量100股";
    refused.refusal = "可用股份不足";
    owed.push_back(refused);
    EXPECT_EQ(OwedRequestsKept::quitQuestion(owed, "10000001"),
              "你确定要退出交易系统吗？\r\r以下请求的结果仍未知,将在该账户下次登录后向券商查询:\r"
              "委托:买入 600000,价格9.50,数量200股"
              "\r\r以下请求已被拒绝,其原因将在该账户下次登录后告知:\r委托:卖出 600000,价格9.80,数量100股");
    EXPECT_EQ(OwedRequestsKept::quitQuestion({refused}, "10000001"),
              "你确定要退出交易系统吗？\r\r以下请求已被拒绝,其原因将在该账户下次登录后告知:\r"
              "委托:卖出 600000,价格9.80,数量100股");
}

// One whose answer came and was held for the unlock, or handed on unshown with the number it
// gave, is named as answered, its outcome told at the next login; one refused so, as refused.
TEST(OwedRequestsKeptTest, TheQuitQuestionNamesAnAnswerNotYetShownApart) {
    const std::vector<OwedRequest> owed = someOwed();
    OwedRequest handedOn = owed[0];
    handedOn.what = "卖出 600000,价格9.80,数量100股";
    handedOn.contract = "17";
    OwedRequest cancel = owed[0];
    cancel.kind = OwedRequest::Kind::Cancel;
    cancel.what = "买入 600000,价格9.50,数量200股";
    cancel.contract = "8";  // the order it cancels
    OwedRequest refused = owed[0];
    refused.what = "买入 600001,价格5.00,数量100股";
    refused.refusal = "可用资金不足";
    OwedRequest unnumbered = owed[0];
    unnumbered.what = "买入 600002,价格3.00,数量100股";
    unnumbered.contract = std::string(OwedRequest::kAnsweredMark) + "x";
    const std::string answered = "\r\r以下请求已收到应答,尚未显示,其结果将在该账户下次登录后告知:\r";
    EXPECT_EQ(OwedRequestsKept::quitQuestion({owed[0], handedOn}, "10000001", {}, {}, {cancel, refused, unnumbered}),
              "你确定要退出交易系统吗？\r\r以下请求的结果仍未知,将在该账户下次登录后向券商查询:\r"
              "委托:买入 600000,价格9.50,数量200股" +
                  answered +
                  "委托:卖出 600000,价格9.80,数量100股\r撤销的委托:买入 600000,价格9.50,数量200股\r"
                  "委托:买入 600002,价格3.00,数量100股"
                  "\r\r以下请求已被拒绝,其原因将在该账户下次登录后告知:\r委托:买入 600001,价格5.00,数量100股");
    // Held for the unlock alone: nothing is said to be unknown.
    EXPECT_EQ(OwedRequestsKept::quitQuestion({}, "10000001", {}, {}, {cancel}),
              "你确定要退出交易系统吗？" + answered + "撤销的委托:买入 600000,价格9.50,数量200股");
    EXPECT_EQ(OwedRequestsKept::quitQuestion({}, "20000002", {}, {}, {cancel}), "你确定要退出交易系统吗？");
}

// A password change in doubt is named by the quit question of its account, with the password
// to try first; another account's is not.
TEST(OwedRequestsKeptTest, TheQuitQuestionNamesAPasswordChangeInDoubt) {
    using Kind = etrade::PasswordInDoubt::Kind;
    const std::vector<etrade::PasswordInDoubt> doubts = {{"10000001", Kind::Trade}, {"20000002", Kind::Fund}};
    EXPECT_EQ(
        OwedRequestsKept::quitQuestion(someOwed(), "10000001", {}, doubts),
        "你确定要退出交易系统吗？\r\r以下请求的结果仍未知,将在该账户下次登录后向券商查询:\r"
        "委托:买入 600000,价格9.50,数量200股"
        "\r\r交易密码修改结果未知(修改请求发出后未收到应答),下次登录请先用新交易密码,如提示密码错误再用原交易密码。");
    EXPECT_EQ(OwedRequestsKept::quitQuestion({}, "20000002", {}, doubts),
              "你确定要退出交易系统吗？\r\r资金密码修改结果未知(修改请求发出后未收到应答),使用时请先用新资金密码,"
              "如提示密码错误再用原资金密码。");
    EXPECT_EQ(OwedRequestsKept::quitQuestion({}, "30000003", {}, doubts), "你确定要退出交易系统吗？");
    // One record per change given up in a row: two of them leave three passwords.
    const std::vector<etrade::PasswordInDoubt> two = {{"20000002", Kind::Fund}, {"20000002", Kind::Fund}};
    EXPECT_EQ(
        OwedRequestsKept::quitQuestion({}, "20000002", {}, two),
        "你确定要退出交易系统吗？\r\r资金密码的2次修改结果均未知(修改请求发出后均未收到应答),原资金密码和先后2次修改"
        "设置的新资金密码共3个密码都可能有效,使用时请先用最后设置的新资金密码,如提示密码错误再依次用之前各次设置的新"
        "资金密码和原资金密码。");
    // A change whose late answer is still awaited is named once, as out, with the password to
    // use next.
    EXPECT_EQ(OwedRequestsKept::quitQuestion({}, "10000001", {"修改交易密码"}, doubts),
              "你确定要退出交易系统吗？\r\r修改交易密码的请求已发出,尚未收到结果,退出后将不再等待其应答,"
              "原交易密码和新交易密码都可能有效,下次登录请先用新交易密码,如提示密码错误再用原交易密码。");
}

// The requests out are said to be kept and looked up at the account's next login; a password
// change out (given up already, or still on the wire and counted with those in doubt) is named
// apart with the passwords it leaves and which to use next.
TEST(OwedRequestsKeptTest, TheQuitQuestionSaysWhatBecomesOfTheRequestsOut) {
    using Kind = etrade::PasswordInDoubt::Kind;
    const std::string lead = "你确定要退出交易系统吗？\r\r";
    const std::string looked =
        "以下请求已发出,尚未收到结果,退出后将不再等待其应答,其结果将在该账户下次登录后向券商查询:";
    const struct {
        const char* name;
        std::vector<std::string> out;
        std::vector<etrade::PasswordInDoubt> doubts;
        std::string said;
    } cases[] = {
        {"an order and a repayment",
         {"委托:买入 600000,价格9.50,数量100股", "还款:现金还款 5000.00元"},
         {},
         lead + looked + "\r委托:买入 600000,价格9.50,数量100股\r还款:现金还款 5000.00元"},
        {"a fund password change on the wire",
         {"修改资金密码"},
         {{"10000001", Kind::Fund}},
         lead +
             "修改资金密码的请求已发出,尚未收到结果,退出后将不再等待其应答,原资金密码和新资金密码都可能有效,"
             "使用时请先用新资金密码,如提示密码错误再用原资金密码。"},
        {"a second change after one in doubt",
         {"转账:银行转证券 1000元", "修改交易密码"},
         {{"10000001", Kind::Trade}, {"10000001", Kind::Trade}},
         lead + looked +
             "\r转账:银行转证券 1000元\r\r修改交易密码的请求已发出,尚未收到结果,退出后将不再等待其应答,"
             "连同此前结果未知的修改,原交易密码和先后2次修改设置的新交易密码共3个密码都可能有效,"
             "下次登录请先用最后设置的新交易密码,如提示密码错误再依次用之前各次设置的新交易密码和原交易密码。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OwedRequestsKept::quitQuestion({}, "10000001", c.out, c.doubts), c.said);
    }
}

}  // namespace

// A transfer and an order accepted without a number, the owed file written and read back:
// the rows they take are still theirs, never an identical owed request's.
TEST(OwedRequestsKeptTest, RequestsAcceptedWithoutANumberReadBackAndStillTakeTheirRows) {
    platform::test::TempHome home;
    home.useXdgFolders();
    const fs::path path = OwedRequestsKept::pathFor("QOR");
    ASSERT_FALSE(path.empty());
    std::vector<OwedRequest> owed = someOwed();
    owed[1].sentDay = 20261215;
    owed[1].sentAt = 11 * 3600;
    AnsweredNumbers answered;
    OwedRequest order = owed[0];
    order.sentAt -= 60;
    OwedRequest transfer = owed[1];
    transfer.sentAt -= 60;
    ASSERT_FALSE(answered.acceptedUnnumbered(order).empty());
    ASSERT_FALSE(answered.acceptedUnnumbered(transfer).empty());
    ASSERT_TRUE(OwedRequestsKept::save(path, owed, answered));
    const AnsweredNumbers read = OwedRequestsKept::read(path).kept.answered;
    EXPECT_EQ(read.contracts, answered.contracts);
    EXPECT_EQ(read.serials, answered.serials);

    const auto list = [](const std::vector<std::int32_t>& ids, std::vector<std::vector<std::string>> rows) {
        etrade::ParseRecv p;
        p.bsucflag = true;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            etrade::RecvField f;
            f.index = static_cast<std::int32_t>(i);
            f.nvisibleindex = static_cast<std::int32_t>(i);
            f.m_dwFieldId = ids[i];
            f.m_bvisible = true;
            p.sFieldColstr.push_back(f);
            p.coldict[std::to_string(ids[i])] = f;
        }
        p.sData = std::move(rows);
        p.nrownum = static_cast<std::int16_t>(p.sData.size());
        return p;
    };
    const etrade::ParseRecv orders =
        list({140, 130, 145, 144, 147, 150}, {{"600000", "0", "9.50", "200", "已报", "10:00:00"}});
    const etrade::ParseRecv records = list({1101, 1108, 1107, 150}, {{"0102", "0", "1000.00", "10:59:00"}});
    EXPECT_EQ(owed[0].outcomeIn(orders, read), "未在当日委托中找到,委托未送达");
    EXPECT_EQ(owed[1].outcomeInTransfers(records, read), "未在转账记录中找到,转账未送达");
}

// What an answered request asked, kept with its number, and whether an answer accepted a
// request or a lookup told its row, its box unseen, read back in a file of their version; a
// file without any is laid out as before. A request's mark out of range is a damaged file.
TEST(OwedRequestsKeptTest, WhatAnAnsweredRequestAskedAndHowItsOutcomeCameReadBack) {
    std::vector<OwedRequest> owed = someOwed();
    owed[0].contract = "8";
    owed[0].answeredUnseen = true;
    owed[1].contract = "SN9";
    owed[1].toldByLookup = true;
    OwedRequest cancel = someOwed()[0];
    cancel.kind = OwedRequest::Kind::Cancel;
    cancel.contract = "8";
    cancel.answeredUnseen = true;
    cancel.fromUnclosedRun = true;
    owed.push_back(cancel);
    AnsweredNumbers answered = someAnswered();
    answered.answeredAs(owed[0], "8");
    answered.toldSerial("20000002", "SN9", {20261215, 11 * 3600}, AnsweredNumbers::asked(owed[1]));
    EXPECT_EQ(answered.contracts.at({"10000001", "8"}).asked,
              "600000\x1f"
              "0\x1f"
              "9.50\x1f"
              "200");
    EXPECT_EQ(answered.contracts.at({"10000001", "8"}).link, "127.0.0.1:7708#1765000000000000.1");
    // A number added after what its request asked keeps it.
    answered.addContract("10000001", "8", {20261215, 10 * 3600 + 9, 86400 * 3 + 9}, "127.0.0.1:7708#2");
    EXPECT_EQ(answered.contracts.at({"10000001", "8"}).asked,
              "600000\x1f"
              "0\x1f"
              "9.50\x1f"
              "200");
    const platform::Bytes bytes = OwedRequestsKept::encode(owed, answered);
    EXPECT_EQ(bytes.at(6), 7);
    const auto kept = OwedRequestsKept::decodeKept(bytes);
    ASSERT_TRUE(kept.has_value());
    ASSERT_EQ(kept->owed.size(), owed.size());
    for (std::size_t i = 0; i < owed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kept->owed[i].answeredUnseen, owed[i].answeredUnseen);
        EXPECT_EQ(kept->owed[i].toldByLookup, owed[i].toldByLookup);
        EXPECT_EQ(kept->owed[i].fromUnclosedRun, owed[i].fromUnclosedRun);
        EXPECT_EQ(kept->owed[i].contract, owed[i].contract);
    }
    for (const auto* numbers : {&answered.contracts, &answered.serials})
        for (const auto& [key, came] : *numbers) {
            const auto& read = numbers == &answered.contracts ? kept->answered.contracts : kept->answered.serials;
            ASSERT_TRUE(read.contains(key)) << key.second;
            EXPECT_EQ(read.at(key).asked, came.asked);
            EXPECT_EQ(read.at(key).link, came.link);
        }
    EXPECT_EQ(OwedRequestsKept::encode(kept->owed, kept->answered), bytes);
    EXPECT_TRUE(OwedRequestsKept::answeredUnshown(kept->owed[0]));
    EXPECT_TRUE(OwedRequestsKept::toldUnshown(kept->owed[1]));
    EXPECT_FALSE(OwedRequestsKept::answeredUnshown(kept->owed[1]));
    EXPECT_TRUE(OwedRequestsKept::answeredUnshown(kept->owed[2]));
    // Without any, as before; as sent, without them.
    EXPECT_EQ(OwedRequestsKept::encode(someOwed(), someAnswered()).at(6), 3);
    EXPECT_FALSE(owed[0].asSent().answeredUnseen);
    EXPECT_FALSE(owed[1].asSent().toldByLookup);
    // The first request's mark (after its monotonic reading) out of range.
    platform::Bytes badMark = OwedRequestsKept::encode({owed[1]});
    const std::size_t mark = 6 + 1 + 4 + 1 + 4 + 4 + 8 * 4 + owed[1].account.size() + owed[1].what.size() +
        owed[1].contract.size() + owed[1].bank.size() + owed[1].amount.size() + 4 + 4 + 4 + 8;
    ASSERT_EQ(badMark.at(mark), 2);
    badMark.at(mark) = 4;
    EXPECT_FALSE(OwedRequestsKept::decodeKept(badMark).has_value());
}

// One a lookup told, its box unseen, is named apart by the quit question, as found already;
// a cancel whose answer came unseen, as answered.
TEST(OwedRequestsKeptTest, TheQuitQuestionNamesARequestToldButNotShownApart) {
    OwedRequest told = someOwed()[0];
    told.contract = "12";
    told.toldByLookup = true;
    OwedRequest cancel = someOwed()[0];
    cancel.kind = OwedRequest::Kind::Cancel;
    cancel.what = "买入 600000,价格9.50,数量200股";
    cancel.contract = "8";
    cancel.answeredUnseen = true;
    EXPECT_EQ(OwedRequestsKept::quitQuestion({told, cancel}, "10000001"),
              "你确定要退出交易系统吗？\r\r以下请求已收到应答,尚未显示,其结果将在该账户下次登录后告知:\r"
              "撤销的委托:买入 600000,价格9.50,数量200股"
              "\r\r以下请求已查得结果,尚未显示,其结果将在该账户下次登录后告知:\r委托:买入 600000,价格9.50,数量200股");
}
