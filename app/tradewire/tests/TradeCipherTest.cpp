// The 24-byte group cipher and the packet key, checked against OpenSSL's DES: single DES
// is des-ede3 with three equal keys, and the group construction is rebuilt here from it.
#include "tradewire/TradeCipher.h"
#include "tradewire/TradeKeySettings.h"
#include "tradewire/TradePacketKey.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace etrade {
namespace {

using Block8 = std::array<std::uint8_t, 8>;
using Group = std::array<std::uint8_t, 24>;

// One DES pass by OpenSSL: des-ede3 in ECB with K1 = K2 = K3 is single DES.
Block8 opensslDes(const std::uint8_t key[8], const std::uint8_t in[8], bool encipher) {
    // Under equal keys the first two passes of encrypt-decrypt-encrypt cancel out, which leaves
    // one plain pass.
    std::uint8_t key3[24];
    for (int i = 0; i < 3; ++i) std::memcpy(key3 + 8 * i, key, 8);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, key3, nullptr, encipher ? 1 : 0), 1);
    // With padding on, a decrypting update holds back the last block, and len would come out as 0
    // instead of 8.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Block8 out{};
    int len = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &len, in, 8), 1);
    EXPECT_EQ(len, 8);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// The group construction rebuilt from OpenSSL passes: three stages over the three 8-byte
// blocks with the middle words exchanged between the stages.
Group referenceGroup(const std::uint8_t key[24], Group g, bool encipher) {
    // Runs the three 8-byte blocks separately under the same 8-byte key, in place. Nothing crosses
    // a block border here; only the exchange does that.
    auto stage = [&](const std::uint8_t* k, bool enc) {
        for (int b = 0; b < 3; ++b) {
            Block8 out = opensslDes(k, g.data() + 8 * b, enc);
            std::memcpy(g.data() + 8 * b, out.data(), 8);
        }
    };
    // Swaps bytes 4-7 with 8-11 and 12-15 with 16-19. Numbering the 4-byte words 0 to 5, their
    // order becomes 0 2 1 4 3 5. Doing it twice restores the group, so both directions can share
    // it.
    auto exchange = [&] {
        for (int i = 0; i < 4; ++i) {
            std::swap(g[4 + i], g[8 + i]);
            std::swap(g[12 + i], g[16 + i]);
        }
    };
    // Deciphering undoes the stages from the last to the first: the key parts run backwards and
    // each pass turns its direction round. The middle stage therefore runs opposite to the outer
    // two in both branches.
    if (encipher) {
        stage(key, true);
        exchange();
        stage(key + 8, false);
        exchange();
        stage(key + 16, true);
    } else {
        stage(key + 16, false);
        exchange();
        stage(key + 8, true);
        exchange();
        stage(key, false);
    }
    return g;
}

// The tests pass generators with fixed seeds, and the standard fixes the output of mt19937, so a
// failure repeats with the same bytes on the next run.
Group randomGroup(std::mt19937& rng) {
    Group g;
    for (auto& b : g) b = static_cast<std::uint8_t>(rng());
    return g;
}

TEST(TradeCipher, DesCoreAgreesWithOpenSsl) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        // One draw serves as key (bytes 0-7) and input (bytes 8-15). The parity bits of the key
        // are left random, so the two sides agree only if both ignore them.
        Group keyAndData = randomGroup(rng);
        const std::uint8_t* key = keyAndData.data();
        const std::uint8_t* in = keyAndData.data() + 8;
        DesSchedule enc{}, dec{};
        DesCore::KeySchedule(key, DesCore::kEncrypt, enc);
        DesCore::KeySchedule(key, DesCore::kDecrypt, dec);
        Block8 ours{};
        DesCore::Block(enc, in, ours.data());
        EXPECT_EQ(ours, opensslDes(key, in, true));
        // The original input is deciphered, not the result of the pass above. Each direction is
        // thus measured against OpenSSL by itself, and two errors that cancel in a round trip
        // would still show.
        DesCore::Block(dec, in, ours.data());
        EXPECT_EQ(ours, opensslDes(key, in, false));
    }
}

TEST(TradeCipher, GroupFollowsTheThreeStageConstruction) {
    std::mt19937 rng(11);
    for (int i = 0; i < 50; ++i) {
        const Group key = randomGroup(rng);
        const Group plain = randomGroup(rng);
        for (int direction : {kTradeEncipher, kTradeDecipher}) {
            TripleDesSchedule s;
            // A schedule belongs to one direction, so it is built anew for each; des3Crypt24 takes
            // no direction of its own.
            schedule3DesKey(key.data(), direction, s);
            Group ours{};
            des3Crypt24(s, plain.data(), ours.data());
            EXPECT_EQ(ours, referenceGroup(key.data(), plain, direction == kTradeEncipher));
        }
    }
}

TEST(TradeCipher, BufferRoundTripsAndWorksInPlace) {
    std::mt19937 rng(3);
    TradePacketKey key = TradePacketKey::makeKeyFromString("session-key-text");
    // Five whole groups, 120 bytes. The calls below get one pointer for input and output, so every
    // group must be read before it is overwritten.
    std::vector<std::uint8_t> plain(24 * 5);
    for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> buf = plain;
    encrypt3DesBuffer(key, buf.data(), buf.size());
    // Without this check a cipher that leaves the buffer alone would pass the round trip.
    EXPECT_NE(buf, plain);
    decrypt3DesBuffer(key, buf.data(), buf.size());
    EXPECT_EQ(buf, plain);
}

TEST(TradeCipher, OneChangedByteAltersAllThreeBlocksOfItsGroup) {
    TradePacketKey key = TradePacketKey::makeKeyFromString("abc");
    std::vector<std::uint8_t> base(48, 0x41);
    std::vector<std::uint8_t> enc = base;
    encrypt3DesBuffer(key, enc.data(), enc.size());
    // The offsets fall into the first, second and third block (0/8 = 0, 11/8 = 1, 23/8 = 2). A
    // change at byte 0 alters block 0 in the first stage, reaches block 1 by the first exchange
    // and block 2 by the second, so the last stage alters all three.
    for (std::size_t at : {0u, 11u, 23u}) {
        std::vector<std::uint8_t> changed = base;
        changed[at] ^= 0x01;
        encrypt3DesBuffer(key, changed.data(), changed.size());
        for (int block = 0; block < 3; ++block)
            EXPECT_NE(std::memcmp(changed.data() + 8 * block, enc.data() + 8 * block, 8), 0)
                << "byte " << at << " left block " << block << " unchanged";
        // The other group is untouched.
        EXPECT_TRUE(std::equal(changed.begin() + 24, changed.end(), enc.begin() + 24));
    }
}

// The derivation rebuilt with the reference group.
TradePacketKey::Block referenceDerive(const std::string& text) {
    Group block;
    std::copy(TradePacketKey::kStartBlock.begin(), TradePacketKey::kStartBlock.end(), block.begin());
    std::size_t at = 0;
    // The body runs at least once, so an empty text still gets one encipherment. With 24
    // characters it stops after one pass; with 25 a second pass folds the last one into byte 0.
    do {
        // The characters go over the result of the previous pass, which makes the key depend on
        // every group and on their order. In a last, partial group the remaining bytes stay as
        // they were.
        for (std::size_t i = 0; i < 24 && at < text.size(); ++i, ++at) block[i] ^= text[at] & 0x7F;
        block = referenceGroup(TradePacketKey::kStartBlock.data(), block, true);
    } while (at < text.size());
    TradePacketKey::Block out;
    std::copy(block.begin(), block.end(), out.begin());
    return out;
}

TEST(TradePacketKey, DerivationByKeyTextLength) {
    struct Case {
        std::string name;
        std::string text;
    };
    // The lengths 0, 13, 24, 25 and 50 take 1, 1, 1, 2 and 3 passes, so both sides of the group
    // border are covered.
    const Case cases[] = {
        {"empty", ""},
        {"built-in length", "WXYZ@!4052@90"},
        {"one group", std::string(24, 'k')},
        {"one more than a group", std::string(24, 'k') + "z"},
        {"two groups and a bit", std::string(50, 'q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TradePacketKey::makeKeyFromString(c.text).bytes(), referenceDerive(c.text));
    }
    // The empty text gives the start block enciphered once under its own schedules.
    Group start;
    // The loop covers makeKeyFromString with an empty text; this part checks that a
    // default-constructed key holds the same bytes.
    std::copy(TradePacketKey::kStartBlock.begin(), TradePacketKey::kStartBlock.end(), start.begin());
    Group once = referenceGroup(TradePacketKey::kStartBlock.data(), start, true);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), TradePacketKey().bytes().begin()));
}

TEST(TradePacketKey, TwentyFifthCharacterGoesIntoByteZeroOfTheOnceEncipheredBlock) {
    const std::string a = std::string(24, 'k') + "A";
    const std::string b = std::string(24, 'k') + "B";
    // Same first group, different 25th character: a second encipherment makes them differ.
    EXPECT_NE(TradePacketKey::makeKeyFromString(a).bytes(), TradePacketKey::makeKeyFromString(b).bytes());
    // The 24-character prefix must give another key too, or the 25th character could be dropped
    // without notice.
    EXPECT_NE(TradePacketKey::makeKeyFromString(a).bytes(),
              TradePacketKey::makeKeyFromString(std::string(24, 'k')).bytes());
}

TEST(TradePacketKey, HighBitCharactersCountWithTheirLowSevenBits) {
    // Masking with 0x7F turns C1 E2 80 FF into 41 62 00 7F. The lengths are passed because the
    // second text holds a zero byte, at which a plain literal would end.
    const std::string high("\xC1\xE2\x80\xFF", 4);
    const std::string low("\x41\x62\x00\x7F", 4);
    TradePacketKey::Block fromHigh{}, fromLow{};
    // The derivation overwrites the text it is given, so it works on copies.
    std::string h = high, l = low;
    TradePacketKey::derive3DesKey(std::span<char>(h.data(), h.size()), fromHigh);
    TradePacketKey::derive3DesKey(std::span<char>(l.data(), l.size()), fromLow);
    EXPECT_EQ(fromHigh, fromLow);
    // The same rule through the string interface, without a zero byte, which would end the text
    // there.
    EXPECT_EQ(TradePacketKey::makeKeyFromString("\xC1\xE2").bytes(), TradePacketKey::makeKeyFromString("Ab").bytes());
}

TEST(TradePacketKey, SameTextSameKeyAndTheCopyIsWiped) {
    EXPECT_EQ(TradePacketKey::makeKeyFromString("WXYZ@!4052@90").bytes(),
              TradePacketKey::makeKeyFromString("WXYZ@!4052@90").bytes());
    std::string copy = "secret-text";
    TradePacketKey::Block out{};
    TradePacketKey::derive3DesKey(std::span<char>(copy.data(), copy.size()), out);
    // The string keeps its length of 11; only its characters become zero.
    EXPECT_EQ(copy, std::string(11, '\0'));
    // A C-string text ends at its first zero byte.
    EXPECT_EQ(TradePacketKey::makeKeyFromString(std::string_view("ab\0cd", 5)).bytes(),
              TradePacketKey::makeKeyFromString("ab").bytes());
}

TEST(TradePacketKey, MovedFromKeyIsWiped) {
    TradePacketKey a = TradePacketKey::makeKeyFromString("x");
    // The bytes are copied out before the move, because afterwards the source reads as zeros and
    // there would be nothing to compare with.
    const TradePacketKey::Block bytes = a.bytes();
    TradePacketKey b(std::move(a));
    EXPECT_EQ(b.bytes(), bytes);
    EXPECT_EQ(a.bytes(), TradePacketKey::Block{});  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace etrade

namespace etrade {
namespace {

TEST(TradeKeySettings, FixedKeyTextIsASettingWithTheOldDefault) {
    TradeKeySettings settings;
    EXPECT_EQ(settings.fixedKeyText(), "WXYZ@!4052@90");
    // This key is derived before the setting changes, so the last check compares the old text's
    // key with the new one's.
    const TradePacketKey builtIn = TradePacketKey::makeKeyFromString(settings.fixedKeyText());
    settings.setFixedKeyText("deployment-key");
    EXPECT_EQ(settings.fixedKeyText(), "deployment-key");
    EXPECT_NE(TradePacketKey::makeKeyFromString(settings.fixedKeyText()).bytes(), builtIn.bytes());
}

}  // namespace
}  // namespace etrade
