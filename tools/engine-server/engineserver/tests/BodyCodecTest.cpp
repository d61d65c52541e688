/*
 * Checks the server's body codec against the engine's own packing, so that neither side is only
 * tested against itself. Bodies cross in both directions through zlib, the ciphers and their
 * combinations; further tests cover refused input and the independence of copied codecs.
 */
#include "engineserver/BodyCodec.h"

#include "net/CSkepCliModel.h"
#include "net/CSkepSecurity.h"

#include <gtest/gtest.h>

#include <string>

using engineserver::BodyCodec;

namespace {

// What the server packs, the engine's own packing unpacks, and the reverse.
TEST(BodyCodec, PacksAsTheEngineUnpacksAndTheReverse) {
    struct Case {
        bool compress;
        int cipher;
        std::size_t packedUnit;  // the packed length is a multiple of this
    };
    // Cipher 2 is Blowfish with 8-byte blocks; cipher 3 uses the triple DES key and packs to
    // multiples of 48 bytes.
    const Case cases[] = {{true, 0, 1}, {false, 2, 8}, {true, 2, 8}, {false, 3, 48}, {true, 3, 48}};
    std::string clear;
    // This makes 410 bytes, which is no multiple of 8 or 48, so the uncompressed cases need
    // padding too.
    for (int i = 0; i < 60; ++i) clear += "row " + std::to_string(i) + ";";
    BodyCodec codec;
    codec.setTripleDesKey("k3y");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.compress) + "/" + std::to_string(c.cipher));
        CSkepSecurity engine;
        // The codec's Blowfish text is left at its default, so the round trip works only if that
        // matches the engine's default exchange key.
        engine.SetCipherKeyText(CSkepCliModel::kDefaultExchangeKeyText);
        engine.SetSessionCipherKey("k3y", 3);

        std::string packed = clear;
        ASSERT_TRUE(codec.pack(&packed, c.compress, c.cipher));
        EXPECT_EQ(packed.size() % c.packedUnit, 0u);
        EXPECT_NE(packed.substr(0, 8), clear.substr(0, 8));
        // The engine unpacks in place, so the buffer needs room for the clear body beyond the
        // packed bytes.
        std::string room = packed + std::string(clear.size() + 64, '\0');
        int out = 0;
        ASSERT_TRUE(engine.UnpackBody(reinterpret_cast<BYTE*>(room.data()), static_cast<int>(packed.size()),
                                      static_cast<int>(room.size()), c.compress ? 3 : 0, static_cast<BYTE>(c.cipher),
                                      &out));
        // Only the front is compared, because the buffer is longer than the clear text.
        EXPECT_EQ(room.substr(0, clear.size()), clear);

        std::string sent = clear + std::string(256, '\0');
        BYTE compress = 0;
        auto cipher = static_cast<BYTE>(c.cipher);
        // The engine reports the compression and cipher it really used through the two pointers,
        // and the codec is then given those values rather than the requested ones.
        ASSERT_TRUE(engine.PackBody(reinterpret_cast<BYTE*>(sent.data()), static_cast<int>(clear.size()),
                                    static_cast<int>(sent.size()), c.compress ? 4 : 0, 0, 0, &compress, &cipher, &out));
        sent.resize(static_cast<std::size_t>(out));
        ASSERT_TRUE(codec.unpack(&sent, compress, cipher, clear.size()));
        EXPECT_EQ(sent, clear);
    }
}

TEST(BodyCodec, RefusesBodiesThatDoNotUnpackToTheirLength) {
    BodyCodec codec;
    std::string body = "short";
    EXPECT_FALSE(codec.unpack(&body, 0, 0, 6));  // shorter than announced
    body = "not zlib at all";
    EXPECT_FALSE(codec.unpack(&body, 3, 0, 15));
    body = "seven!!";
    EXPECT_FALSE(codec.unpack(&body, 0, 2, 7));  // not a whole Blowfish block
    body = "abcdefgh";
    EXPECT_FALSE(codec.unpack(&body, 0, 1, 8));  // a cipher the server does not speak
    std::string packed = "hello";
    ASSERT_TRUE(codec.pack(&packed, true, 0));
    // The stream is valid but inflates to 5 bytes, not the 4 announced.
    EXPECT_FALSE(codec.unpack(&packed, 3, 0, 4));  // inflates to another length
}

// Copies share the keyed cipher, yet a new text keys only the codec it is set on.
TEST(BodyCodec, ANewBlowfishTextKeysOnlyItsOwnCodec) {
    const std::string clear(40, 'c');
    auto packed = [&](const BodyCodec& codec) {
        std::string body = clear;
        EXPECT_TRUE(codec.pack(&body, false, BodyCodec::kBlowfish));
        return body;
    };
    const BodyCodec fresh;
    BodyCodec changed;
    // The copy has to be taken before the text changes, or it would not show whether the shared
    // cipher was altered.
    const BodyCodec copy = changed;
    changed.setBlowfishText("another text");
    EXPECT_EQ(packed(copy), packed(fresh));
    EXPECT_NE(packed(changed), packed(fresh));
    // Both codecs must still read their own output, which shows that the change left each with a
    // working key.
    for (const BodyCodec* codec : {&copy, static_cast<const BodyCodec*>(&changed)}) {
        std::string body = packed(*codec);
        ASSERT_TRUE(codec->unpack(&body, 0, BodyCodec::kBlowfish, clear.size()));
        EXPECT_EQ(body, clear);
    }
}

}  // namespace
