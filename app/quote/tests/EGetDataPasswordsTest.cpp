// The passwords the data hub keeps in memory: enciphered with the packet key, read back
// across key changes, the authentication password scrambled among noise, the hash.
#include "HubFixture.h"

#include "tradewire/TradeKeySettings.h"

#include "testsupport/TempHome.h"

#include <openssl/lhash.h>
// The library names its function with a macro of the hub's member's name.
#undef lh_strhash

#include <random>

namespace hubtest {
namespace {

class PasswordsTest : public HubTest {
protected:
    // A log-out makes the client state anew, with its caches under the home folder.
    platform::test::TempHome home;
};

TEST_F(PasswordsTest, PasswordsRoundTripAcrossKeyChanges) {
    ASSERT_TRUE(hub->EncryptJymm("135790"));
    ASSERT_TRUE(hub->EncryptauthPass("24680"));
    ASSERT_TRUE(hub->EncryptDBPHZmm("担保Pw1"));
    const Bytes before = *hub->inputSave.password;
    for (const char* key : {"session-key-1", "", "another session key, longer than 24 characters"}) {
        SCOPED_TRACE(key);
        hub->SetDesKey(key);
        EXPECT_EQ(hub->GetJymmString().view(), "135790");
        EXPECT_EQ(hub->GetauthpassString().view(), "24680");
        EXPECT_EQ(hub->GetDBPHZmmString().view(), "担保Pw1");
        EXPECT_NE(*hub->inputSave.password, before);
    }
    hub->ResetDesKey();
    EXPECT_EQ(*hub->inputSave.password, before);  // the fixed key again gives the same bytes
    EXPECT_EQ(hub->GetJymmString().view(), "135790");
}

TEST_F(PasswordsTest, TextsComeBackInTheEncodingTheyWentIn) {
    for (const char* text : {"abc", "密码ab1", "\xC3\xA9t\xC3\xA9", "p\xF0\x9F\x94\x91"}) {
        ASSERT_TRUE(hub->EncryptJymm(text));
        EXPECT_EQ(hub->GetJymmString().view(), text);
    }
}

// The request text has no escaping: a password with a pair or key end could only go out
// changed, so it is refused and the stored one stays.
TEST_F(PasswordsTest, PasswordsARequestCannotCarryAreRefused) {
    ASSERT_TRUE(hub->EncryptJymm("135790"));
    ASSERT_TRUE(hub->EncryptDBPHZmm("pw1"));
    for (const std::string& text :
         {std::string("ab&c"), std::string("a=b"), std::string("ab\0c", 4), std::string("&")}) {
        std::string error;
        EXPECT_FALSE(hub->EncryptJymm(text, &error)) << text;
        EXPECT_EQ(error, "交易密码不能包含“&”或“=”!");
        EXPECT_FALSE(hub->EncryptDBPHZmm(text, &error)) << text;
        EXPECT_EQ(error, "密码不能包含“&”或“=”!");
    }
    EXPECT_EQ(hub->GetJymmString().view(), "135790");
    EXPECT_EQ(hub->GetDBPHZmmString().view(), "pw1");
}

TEST_F(PasswordsTest, StoredLengthsAndLimits) {
    ASSERT_TRUE(hub->EncryptJymm(std::string(24, 'a')));
    EXPECT_EQ(hub->inputSave.password->size(), 24u);
    ASSERT_TRUE(hub->EncryptJymm(std::string(25, 'a')));
    EXPECT_EQ(hub->inputSave.password->size(), 48u);
    ASSERT_TRUE(hub->EncryptJymm(std::string(288, 'b')));
    EXPECT_EQ(hub->GetJymmString().view(), std::string(288, 'b'));

    std::string error;
    EXPECT_FALSE(hub->EncryptJymm(std::string(289, 'c'), &error));
    EXPECT_EQ(error, "交易密码过长,不能超过288个字节!");
    EXPECT_EQ(hub->GetJymmString().view(), std::string(288, 'b'));  // nothing replaced
    EXPECT_FALSE(hub->EncryptDBPHZmm(std::string(289, 'c'), &error));

    // An empty password: the hash becomes 0, the stored bytes stay.
    ASSERT_TRUE(hub->EncryptJymm(""));
    EXPECT_EQ(hub->m_jymmhash, 0u);
    EXPECT_EQ(hub->GetJymmString().view(), std::string(288, 'b'));
}

TEST_F(PasswordsTest, AuthenticationPasswordsOutsideTheLayoutAreRefused) {
    ASSERT_TRUE(hub->EncryptauthPass("123"));
    for (const char* bad : {"12", "1234567890", "12a456", "１２３４"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(hub->EncryptauthPass(bad, &error));
        EXPECT_EQ(error, "认证口令须为3至9位数字!");
        EXPECT_EQ(hub->GetauthpassString().view(), "123");
    }
    EXPECT_TRUE(hub->EncryptauthPass(""));  // changes nothing
    EXPECT_EQ(hub->GetauthpassString().view(), "123");
    ASSERT_TRUE(hub->EncryptauthPass("987654321"));
    EXPECT_EQ(hub->GetauthpassString().view(), "987654321");
}

TEST_F(PasswordsTest, ScrambledLayoutAtEveryOffset) {
    std::mt19937 rng(7);
    const std::string alphabet(EGetData::kScrambleAlphabet);
    for (std::int32_t offset = 0; offset < 4; ++offset) {
        for (const char* digits : {"123", "601857", "999999999", "000"}) {
            SCOPED_TRACE(std::to_string(offset) + " " + digits);
            const platform::Secret<std::string> s =
                EGetData::scrambleAuthPassword(digits, offset, alphabet, [&] { return rng(); });
            ASSERT_EQ(s.size(), 128u);
            const std::string_view text = s.view();
            const auto length = static_cast<std::int32_t>(std::strlen(digits));
            EXPECT_EQ(text[120], static_cast<char>('0' + offset));
            EXPECT_EQ(text[static_cast<std::size_t>(offset + 20)], static_cast<char>('0' + length - offset));
            // The last digit first, each shifted by the offset in the alphabet.
            for (std::int32_t k = 0; k < length; ++k) {
                const std::size_t piece = 8 * static_cast<std::size_t>(length + offset - 1 - k) + 2;
                EXPECT_EQ(text[piece], alphabet[static_cast<std::size_t>(digits[k] - '0' + offset)]);
            }
            EXPECT_EQ(EGetData::unscrambleAuthPassword(text, alphabet).view(), digits);
        }
    }
    // Stored: 128 characters in 144 enciphered bytes.
    ASSERT_TRUE(hub->EncryptauthPass("601857"));
    EXPECT_EQ(hub->inputSave.authpassword->size(), 144u);
}

TEST_F(PasswordsTest, DamagedScrambledTextsReadAsNothing) {
    const std::string alphabet(EGetData::kScrambleAlphabet);
    std::string text(128, 'p');
    const char* cases[] = {"", "short", "x"};
    for (const char* c : cases) EXPECT_TRUE(EGetData::unscrambleAuthPassword(c, alphabet).empty());
    text[120] = '7';  // no such offset
    EXPECT_TRUE(EGetData::unscrambleAuthPassword(text, alphabet).empty());
    text[120] = '3';
    text[23] = '9';  // twelve characters reach past the front
    EXPECT_TRUE(EGetData::unscrambleAuthPassword(text, alphabet).empty());
    text[23] = '0';  // three characters, each of them "p": a digit below the offset
    EXPECT_TRUE(EGetData::unscrambleAuthPassword(text, alphabet).empty());
    text[23] = 'x';
    EXPECT_TRUE(EGetData::unscrambleAuthPassword(text, alphabet).empty());
    EXPECT_TRUE(EGetData::unscrambleAuthPassword(text.substr(0, 60), alphabet).empty());
}

TEST_F(PasswordsTest, HashAndComparison) {
    EXPECT_EQ(EGetData::lh_strhash(nullptr), 0u);
    EXPECT_EQ(EGetData::lh_strhash(""), 0u);
    // The same string hash as the hash-table module of OpenSSL.
    for (const char* text : {"a", "135790", "password with blanks", "\xB2\xE2\xCA\xD4", "\xFF\x80\x7F",
                             "a rather longer text that makes the rotation wrap around many times over"})
        EXPECT_EQ(EGetData::lh_strhash(text), OPENSSL_LH_strhash(text)) << text;
    ASSERT_TRUE(hub->EncryptJymm("135790"));
    EXPECT_FALSE(hub->IsRightJymm("135790"));  // the same password: NO
    EXPECT_TRUE(hub->IsRightJymm("135791"));
}

TEST_F(PasswordsTest, AlphabetPositionsAndTheReloginToken) {
    EXPECT_EQ(hub->GetMmIndex("p"), 0);
    EXPECT_EQ(hub->GetMmIndex("Z"), 59);
    EXPECT_EQ(hub->GetMmIndex("!"), 9);
    EXPECT_EQ(hub->GetMmIndex(""), 9);
    hub->EncryptReloginSession("token-1");
    EXPECT_EQ(hub->GetReloginSessionString(), "token-1");
    hub->EncryptReloginSession("");
    EXPECT_EQ(hub->GetReloginSessionString(), "");
}

TEST_F(PasswordsTest, NothingStoredReadsEmpty) {
    EXPECT_TRUE(hub->GetJymmString().empty());
    EXPECT_TRUE(hub->GetauthpassString().empty());
    EXPECT_TRUE(hub->GetDBPHZmmString().empty());
    hub->SetDesKey("k");
    EXPECT_FALSE(hub->inputSave.password);
    EXPECT_FALSE(hub->inputSave.authpassword);
}

// A log-out drops the new password of a change in doubt with the stored one: nothing in
// memory tells either from another text then, and nothing swaps it back in. The fact of the
// change stays, its account and kind, for the next login's words and the owed file.
TEST_F(PasswordsTest, ALogOutDropsTheDoubtedPasswordAndKeepsOnlyTheFactOfTheChange) {
    hub->inputSave.accout = "10000001";
    ASSERT_TRUE(hub->EncryptJymm("135790"));
    hub->DoubtJymm("246802");
    ASSERT_TRUE(hub->IsEitherJymm("246802"));
    hub->logoutTrade();
    EXPECT_EQ(hub->m_jymmDoubtHash, 0u);
    EXPECT_FALSE(hub->IsEitherJymm("246802"));
    EXPECT_FALSE(hub->IsEitherJymm("135790"));
    EXPECT_FALSE(hub->TryNextDoubtedJymm({}));
    EXPECT_TRUE(hub->GetJymmString().empty());
    EXPECT_EQ(hub->jymmDoubtAccount, "10000001");
    EXPECT_EQ(hub->passwordsInDoubt,
              (std::vector<etrade::PasswordInDoubt>{{"10000001", etrade::PasswordInDoubt::Kind::Trade}}));
}

// Two changes given up in a row (135790 -> 246802, then 246802 or 135790 typed as the current
// one -> 369258): the broker may hold any of the three. Each opens what takes the current
// password, across a key change; the relogin tries the stored one, then the others newest
// first, each once; the one it is taken with says which change took effect. A late answer
// settles its own change only.
TEST_F(PasswordsTest, TwoChangesGivenUpInARowKeepEveryPasswordTheBrokerMayHold) {
    const std::uint64_t first = etrade::EGetData::lh_strhash("246802");
    for (const char* typed : {"246802", "135790"}) {
        SCOPED_TRACE(typed);
        hub->inputSave.accout = "10000001";
        ASSERT_TRUE(hub->EncryptJymm("135790"));
        hub->DoubtJymm("246802", 11);
        // The page stores the password typed as the current one before it sends the next.
        ASSERT_TRUE(hub->IsEitherJymm(typed));
        ASSERT_TRUE(hub->EncryptJymm(typed));
        hub->DoubtJymm("369258", 12);
        hub->SetDesKey("session-key-2");
        for (const char* p : {"135790", "246802", "369258"}) EXPECT_TRUE(hub->IsEitherJymm(p)) << p;
        EXPECT_FALSE(hub->IsEitherJymm("111111"));

        std::vector<std::uint64_t> tried{hub->m_jymmhash};
        std::vector<std::string> carried{std::string(hub->GetJymmString().view())};
        while (hub->TryNextDoubtedJymm(tried)) {
            tried.push_back(hub->m_jymmhash);
            carried.emplace_back(hub->GetJymmString().view());
        }
        const std::vector<std::string> order = typed == std::string("246802")
            ? std::vector<std::string>{"246802", "369258", "135790"}
            : std::vector<std::string>{"135790", "369258", "246802"};
        EXPECT_EQ(carried, order);
        // Taken with the first change's password: the first of two took effect.
        ASSERT_TRUE(hub->EncryptJymm("246802"));
        const etrade::TradeRequests::JymmSettled settled = hub->SettleJymmAsStored();
        EXPECT_EQ(settled.changes, 2u);
        EXPECT_EQ(settled.took, 1u);
        EXPECT_EQ(hub->m_jymmDoubtHash, 0u);
        EXPECT_FALSE(hub->IsEitherJymm("135790"));
        EXPECT_FALSE(hub->IsEitherJymm("369258"));
    }

    // Late answers: the first change took effect (the original is out), then the second did not.
    ASSERT_TRUE(hub->EncryptJymm("135790"));
    hub->DoubtJymm("246802", 21);
    hub->DoubtJymm("369258", 22);
    const etrade::PasswordInDoubt doubt{"10000001", etrade::PasswordInDoubt::Kind::Trade};
    EXPECT_EQ(hub->changesInDoubt(doubt), 2u);
    hub->SettleJymm(true, 21);
    EXPECT_EQ(hub->m_jymmhash, first);
    EXPECT_FALSE(hub->IsEitherJymm("135790"));
    EXPECT_TRUE(hub->IsEitherJymm("369258"));
    EXPECT_NE(hub->m_jymmDoubtHash, 0u);
    // What the owed file keeps for the next login follows: one change left in doubt.
    EXPECT_EQ(hub->changesInDoubt(doubt), 1u);
    hub->SettleJymm(false, 22);
    EXPECT_EQ(hub->GetJymmString().view(), "246802");
    EXPECT_EQ(hub->m_jymmDoubtHash, 0u);
    EXPECT_FALSE(hub->IsEitherJymm("369258"));
    EXPECT_TRUE(hub->passwordsInDoubt.empty());
    // The second failed first: the first and the original stay candidates.
    hub->DoubtJymm("369258", 31);
    hub->DoubtJymm("480369", 32);
    EXPECT_EQ(hub->changesInDoubt(doubt), 2u);
    hub->SettleJymm(false, 32);
    EXPECT_EQ(hub->m_jymmhash, first);
    EXPECT_TRUE(hub->IsEitherJymm("369258"));
    EXPECT_FALSE(hub->IsEitherJymm("480369"));
    EXPECT_EQ(hub->changesInDoubt(doubt), 1u);
}

}  // namespace
}  // namespace hubtest
