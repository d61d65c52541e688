/*
 * Checks how a server information body becomes peer state, from the bare parser up to the cache.
 * The first tests call the parser, the request code and key suffix tables and the prefix lookup
 * directly; the ServerInfoTest ones feed whole bodies to a peer's UpdateServerInfo and read the
 * outcome through its getters. Their bodies start from Fixture(), which a test edits before
 * build(), so one item can be missing, forged or cut while the rest stays valid. Peers of one test
 * share a model and a temporary home, which lets a second peer load what the first one cached.
 */
#include "tcapi/CTcPeer.h"
#include "tcapi/TcServerInfo.h"
#include "tcapi/TcServerTable.h"

#include "TcTestHome.h"
#include "clib/ClibMD5.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/tests/TcTestBytes.h"
#include "tcserver/ServerInfoBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using tcserver::ServerInfoBody;

// A third-table record: kind, name, prefix pattern, value and bytes 38 and 39.
std::string PrefixRecord(BYTE bKind, const std::string& pattern, WORD wValue, BYTE b38, BYTE b39) {
  // The length must stay 48, because the table splits its bytes by that size. Each replace swaps
  // equal lengths, so it never shifts the later offsets. A pattern has the 8 bytes 18 to 25 to
  // itself; a longer one would lose bytes to the value written next.
  std::string r(48, '\0');
  r[0] = static_cast<char>(bKind);
  r.replace(1, 4, "name");
  r.replace(18, pattern.size(), pattern);
  // The value goes in low byte first: 600 is 0x0258, so byte 26 holds 0x58 and byte 27 holds 0x02.
  r[26] = static_cast<char>(wValue & 0xFF);
  r[27] = static_cast<char>(wValue >> 8);
  r[38] = static_cast<char>(b38);
  r[39] = static_cast<char>(b39);
  return r;
}

std::array<BYTE, 16> Md5(const std::string& s) {
  std::array<BYTE, 16> digest{};
  clibMD5Digest(s.data(), static_cast<int>(s.size()), digest.data());
  return digest;
}

TEST(TcServerInfo, RequestCodesFollowItem43) {
  struct Case {
    DWORD dwFlags;
    WORD wSimple, wCheck, wCall;
  };
  // The flags are bits, not a number: bit 2 (4 and 7) selects 3019 to 3021 whatever the lower bits
  // say. Without it, bit 0 moves the client check from 3006 to 3017, and bit 1 has an effect only
  // together with bit 0: 2 gives the same codes as 0, while 3 also moves the function call to
  // 3018.
  const Case cases[] = {{0, 3013, 3006, 4000}, {1, 3013, 3017, 4000}, {2, 3013, 3006, 4000},
                        {3, 3013, 3017, 3018}, {4, 3019, 3020, 3021}, {7, 3019, 3020, 3021}};
  for (const Case& c : cases) {
    const TC_REQUEST_CODES codes = TcRequestCodesFor(c.dwFlags);
    EXPECT_EQ(codes.wSimpleCall, c.wSimple) << c.dwFlags;
    EXPECT_EQ(codes.wClientCheck, c.wCheck) << c.dwFlags;
    EXPECT_EQ(codes.wFunctionCall, c.wCall) << c.dwFlags;
  }
}

TEST(TcServerInfo, KeyTypeSuffixes) {
  EXPECT_EQ(TcKeyTypeSuffix(0, 2), "(RSA-2)");
  EXPECT_EQ(TcKeyTypeSuffix(1, 3), "(RSA2-3)");
  EXPECT_EQ(TcKeyTypeSuffix(2, 0), "(ECC1-0)");
  EXPECT_EQ(TcKeyTypeSuffix(3, 1), "(SM2-1)");
  EXPECT_EQ(TcKeyTypeSuffix(4, 1), "(ECC2-1)");
  // A key type past the last known one yields no suffix at all, not even the size code in
  // brackets.
  EXPECT_EQ(TcKeyTypeSuffix(5, 1), "");
}

TEST(TcServerInfo, ShortOrLyingBodiesAreMalformed) {
  ServerInfoBody info;
  info.items[24] = "desc";
  const std::string good = info.build();
  TC_SERVER_INFO parsed;
  int nCode = 0;
  ASSERT_TRUE(ParseTcServerInfo(TcTestSpan(good), &parsed, &nCode));
  EXPECT_EQ(parsed.ItemText(24, 127), "desc");
  // The fixed part is 44 bytes, so 43 is one byte too few to hold it. The second body has its
  // fixed part whole, but the extension is one byte shorter than the length stated for it. nCode
  // is reset for each body, so an error left by the previous one can't satisfy the check.
  for (const std::string& bad : {good.substr(0, 43), good.substr(0, good.size() - 1)}) {
    nCode = 0;
    EXPECT_FALSE(ParseTcServerInfo(TcTestSpan(bad), &parsed, &nCode));
    EXPECT_EQ(nCode, 10014);
  }
  // This length catches a bounds check done in 32 bits: 44 + 0xFFFFFFF0 wraps to 28, which is less
  // than the body's real size and would pass.
  info.extensionLengthOverride = 0xFFFFFFF0;
  EXPECT_FALSE(ParseTcServerInfo(TcTestSpan(info.build()), &parsed, &nCode));
  // An extension the tagged area refuses reads as one without items.
  std::string garbage = good.substr(0, 44) + std::string(30, '\x7f');
  // Bytes 40 to 43 hold the extension length, low byte first. Setting it to the true 30 gets the
  // body past the length check, so that the tagged area is the only thing left to refuse.
  garbage[40] = 30;
  garbage[41] = garbage[42] = garbage[43] = 0;
  ASSERT_TRUE(ParseTcServerInfo(TcTestSpan(garbage), &parsed, &nCode));
  EXPECT_TRUE(parsed.bExtensionMalformed);
  EXPECT_TRUE(parsed.items.empty());
}

TEST(TcServerTable, LongestPrefixWinsAndDefaultsOtherwise) {
  TcServerTable table(TcServerTable::kThirdRecord);
  // Three records of 48 bytes and 7 stray bytes make 151; the incomplete record at the end is
  // dropped, hence a count of 3.
  table.Assign(TcTestSpan(PrefixRecord(1, "60", 11, 1, 2) + PrefixRecord(2, "600", 22, 3, 4) +
                          PrefixRecord(3, "600", 33, 5, 6) + std::string(7, 'r')));
  EXPECT_EQ(table.Count(), 3u);
  struct Case {
    const char* text;
    bool bFound;
    BYTE bKind;
    WORD wValue;
    BYTE b38, b39;
  };
  // Both "60" and "600" match "6001", and the longer one decides. Two records share the pattern
  // "600", and the earlier one (kind 2, not 3) is kept. "6" is shorter than either pattern, so it
  // misses like "7" and gets the defaults: kind 0, value 2, then 0 and 255.
  const Case cases[] = {{"600", true, 2, 22, 3, 4},
                        {"6001", true, 2, 22, 3, 4},
                        {"601", true, 1, 11, 1, 2},
                        {"7", false, 0, 2, 0, 255},
                        {"6", false, 0, 2, 0, 255}};
  for (const Case& c : cases) {
    TC_PREFIX_VALUES v;
    EXPECT_EQ(table.FindPrefixValues(c.text, &v), c.bFound) << c.text;
    EXPECT_EQ(v.bKind, c.bKind) << c.text;
    EXPECT_EQ(v.wValue, c.wValue) << c.text;
    EXPECT_EQ(v.bByte38, c.b38) << c.text;
    EXPECT_EQ(v.bByte39, c.b39) << c.text;
  }
  BYTE abRecord[48];
  EXPECT_TRUE(table.FindPrefixEntry("6009", abRecord));
  EXPECT_EQ(abRecord[0], 2);
  // The buffer still holds the kind 2 record from the hit above, so the zero checked next shows
  // that a miss clears it and leaves no stale record for the caller.
  EXPECT_FALSE(table.FindPrefixEntry("9", abRecord));
  EXPECT_EQ(abRecord[0], 0);

  // An empty pattern matches every text, and loses to any longer one.
  table.Assign(TcTestSpan(PrefixRecord(9, "", 99, 0, 0) + PrefixRecord(1, "60", 11, 1, 2)));
  // The empty pattern stands first in the table, so the second lookup also shows that length, and
  // not position, picks the record: "605" matches both and takes kind 1.
  TC_PREFIX_VALUES v;
  EXPECT_TRUE(table.FindPrefixValues("7", &v));
  EXPECT_EQ(v.bKind, 9);
  EXPECT_TRUE(table.FindPrefixValues("605", &v));
  EXPECT_EQ(v.bKind, 1);
}

// Gives each test a model over a temporary home and one peer, m_pPeer, built on that model. m_home
// is declared before m_model, so the folders outlive the model when the members are destroyed.
class ServerInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, m_home.Host());
    m_pPeer = NewPeer();
  }
  void TearDown() override {
    // The peer was built with a pointer to the model, so its reference is given up before the
    // model is cleaned up. Peers are released through DelRefCaller and never deleted directly.
    m_pPeer->DelRefCaller();
    m_model->Cleanup();
  }
  // Every peer gets the same host and port, because the cache is kept per host; a different
  // destination would not find the tables stored by the first peer. The caller owns one reference
  // and must end it with DelRefCaller.
  CTcPeer* NewPeer() {
    auto* pPeer = new CTcPeer(m_model.get(), 1);
    pPeer->SetDestination("tc.host", 7708);
    return pPeer;
  }
  // The server information a test server sends: every table, code pages, request codes and
  // the security and texts the client keeps.
  ServerInfoBody Fixture() {
    ServerInfoBody info;
    info.clientIp = {192, 0, 2, 7};
    info.secondTableTag = 0x0203;
    info.oemTag = "OEMQS";
    info.serverKind = 1;
    info.securityLevel = 3;
    info.securityModes = {1, 0, 1, 0, 1};
    info.securityBits = 0x05;  // T7 and T6
    info.keySizeCode = 1;
    info.cipherId = 0;
    info.flags = 0x14;  // "ScntrSupported", "ScntrErrCtlOn"
    // Option n of the peer is bit n + 1 of this word: bits 1, 4 and 7 come back as options 0, 3
    // and 6, and option 1 (bit 2) reads 0.
    info.options = (1 << 1) | (1 << 4) | (1 << 7);
    info.hostValue2 = 0x22;
    info.hostValue1 = 0x11;
    // The explicit length keeps the closing NUL in the item: 15 characters and the NUL make 16.
    // Built from the literal alone, the string would stop before it.
    info.items[3] = std::string("quote.host,7709\0", 16);
    info.items[4] = m_first;
    info.items[5] = m_second;
    info.items[7] = m_third;
    info.items[8] = std::string("text one\0", 9);
    info.items[10] = std::string("text three\0", 11);
    info.items[14] = "blob bytes";
    info.items[24] = std::string("Server One\0", 11);
    info.items[28] = "PK\x03\x04 not an archive anyone will see";
    info.setItem32(33, 936);
    info.setItem32(34, 936);
    // Items 42 and 43 both hold 3 but feed different things: 42 is the key type that gives the
    // "SM2" suffix, 43 the flags that give the codes 3013, 3017 and 3018.
    info.setItem32(42, 3);
    info.setItem32(43, 3);
    info.setItem32(45, 4711);
    std::string seen(18, '\0');
    seen[10] = seen[11] = '\xff';
    seen[12] = 10, seen[13] = 9, seen[14] = 8, seen[15] = 7;
    seen[16] = '\x39';
    seen[17] = '\x30';
    info.items[48] = seen;
    return info;
  }

  TcTestHome m_home;
  std::unique_ptr<CTcCliModel> m_model;
  CTcPeer* m_pPeer = nullptr;
  const std::string m_first = std::string(96, 'F') + "tail";
  const std::string m_second = std::string(2, '\x01') + std::string(41, 'S');
  const std::string m_third = PrefixRecord(4, "60", 60, 1, 2) + PrefixRecord(5, "600", 600, 3, 4);
};

TEST_F(ServerInfoTest, TheFixtureIsAppliedAndCachedPerHost) {
  const std::string body = Fixture().build();
  ASSERT_TRUE(
      m_pPeer->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size())));
  EXPECT_STREQ(m_pPeer->GetOemQsTag(), "OEMQS");
  EXPECT_STREQ(m_pPeer->GetServerDesc(), "Server One(SM2-1)");
  EXPECT_STREQ(m_pPeer->GetQuoteHost(), "quote.host");
  EXPECT_EQ(m_pPeer->GetQuotePort(), 7709);
  const BYTE abSeen[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 9, 8, 7};
  EXPECT_EQ(std::memcmp(m_pPeer->GetServerSeenAddr().b, abSeen, 16), 0);
  EXPECT_EQ(m_pPeer->GetServerSeenPort(), 0x3039);
  // Whole records only: the first table drops its 4-byte tail.
  EXPECT_EQ(m_pPeer->FirstTable().Count(), 2u);
  // The digest covers only the two whole records (96 bytes); the dropped tail must not count, or
  // the digest would not describe the table that is kept.
  EXPECT_EQ(m_pPeer->FirstTable().Digest(), Md5(m_first.substr(0, 96)));
  EXPECT_EQ(m_pPeer->SecondTable().Count(), 1u);
  EXPECT_EQ(m_pPeer->GetSecondTableTag(), 0x0203);
  EXPECT_EQ(m_pPeer->ThirdTable().Count(), 2u);
  BYTE bKind = 0, b38 = 0, b39 = 0;
  WORD wValue = 0;
  // "6005" matches both records of the third table, so the value 600 comes from the longer
  // pattern, not the 60 stored under "60".
  EXPECT_TRUE(m_pPeer->FindPrefixValues("6005", &bKind, &wValue, &b38, &b39));
  EXPECT_EQ(wValue, 600);
  EXPECT_EQ(m_pPeer->GetHostValue1(), 0x11u);
  EXPECT_EQ(m_pPeer->GetHostValue2(), 0x22u);
  EXPECT_STREQ(m_pPeer->GetHostText(0), "text one");
  // Items 8 and 10 were sent without item 9, so the middle text stays empty and the third keeps
  // its own place instead of moving up.
  EXPECT_STREQ(m_pPeer->GetHostText(1), "");
  EXPECT_STREQ(m_pPeer->GetHostText(2), "text three");
  EXPECT_EQ(m_pPeer->GetSecurityLevel(), 3);
  // The first five modes come from securityModes. The last three come from the bits of 0x05: two
  // are set, giving modes 6 and 7, and mode 5 stays 0.
  EXPECT_EQ(m_pPeer->GetSecurityModes(), (std::array<BYTE, 8>{1, 0, 1, 0, 1, 0, 1, 1}));
  EXPECT_EQ(m_pPeer->GetScntrSupported(), 1);
  EXPECT_EQ(m_pPeer->GetScntrErrCtlOn(), 1);
  EXPECT_EQ(m_pPeer->GetServerOption(0), 1);  // IsHasScntr
  EXPECT_EQ(m_pPeer->GetServerOption(1), 0);
  EXPECT_EQ(m_pPeer->GetServerOption(3), 1);  // Is4XStyle
  EXPECT_EQ(m_pPeer->GetServerOption(6), 1);  // VipHost
  EXPECT_EQ(m_pPeer->Security().GetPKIType(), 3u);
  EXPECT_EQ(m_pPeer->Security().GetKeySizeCode(), 1);
  EXPECT_EQ(std::string(m_pPeer->GetServerBlob().begin(), m_pPeer->GetServerBlob().end()), "blob bytes");
  EXPECT_EQ(m_pPeer->GetSessionNumber(), 4711u);
  EXPECT_EQ(m_pPeer->GetSimpleCallCode(), 3013);
  EXPECT_EQ(m_pPeer->GetClientCheckCode(), 3017);
  EXPECT_EQ(m_pPeer->GetFunctionCallCode(), 3018);

  // The patch archive is never written anywhere.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home.Root()))
    EXPECT_EQ(entry.path().filename().string().find("PATCH"), std::string::npos) << entry.path();

  // A second peer to the same host reads the tables, digests, texts and blob from the cache.
  CTcPeer* pAgain = NewPeer();
  // This peer never sees a body, so whatever it reports was either cached by the first peer or set
  // at creation. The security level tells the two apart: the server sent 3, but the new peer shows
  // 2.
  UINT nText = 0, nDict = 0;
  ASSERT_TRUE(pAgain->LoadServerTables(&nText, &nDict));
  EXPECT_EQ(nText, 936u);
  EXPECT_EQ(pAgain->FirstTable().Digest(), m_pPeer->FirstTable().Digest());
  EXPECT_EQ(pAgain->SecondTable().Count(), 1u);
  EXPECT_EQ(pAgain->ThirdTable().Count(), 2u);
  EXPECT_STREQ(pAgain->GetHostText(2), "text three");
  EXPECT_EQ(pAgain->GetHostValue1(), 0x11u);
  EXPECT_EQ(pAgain->GetBlobDigest(), Md5("blob bytes"));
  // What the cache does not hold starts from the creation values.
  EXPECT_EQ(pAgain->GetSecurityLevel(), 2);
  EXPECT_EQ(pAgain->GetServerOption(3), 1);
  pAgain->DelRefCaller();
}

TEST_F(ServerInfoTest, WithoutItem43TheDefaultCodesStayAndKeyTypeDefaultsToRsa) {
  ServerInfoBody info = Fixture();
  // With items 42, 43 and 24 gone, three fallbacks show at once: the name in the description comes
  // from the OEM tag, the key type counts as 0 (RSA) while the size code 1 is still used, and the
  // codes equal those for flags 0.
  info.items.erase(43);
  info.items.erase(42);
  info.items.erase(24);
  const std::string body = info.build();
  ASSERT_TRUE(
      m_pPeer->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(body.data()), static_cast<DWORD>(body.size())));
  EXPECT_STREQ(m_pPeer->GetServerDesc(), "OEMQS(RSA-1)");
  EXPECT_EQ(m_pPeer->GetSimpleCallCode(), 3013);
  EXPECT_EQ(m_pPeer->GetClientCheckCode(), 3006);
  EXPECT_EQ(m_pPeer->GetFunctionCallCode(), 4000);
}

TEST_F(ServerInfoTest, SignatureChecksFailWithoutAVerifiedSignature) {
  ServerInfoBody info = Fixture();
  const std::string unsigned_ = info.build();
  info.items[29] = "signature";
  const std::string signed_ = info.build();
  auto apply = [&](const std::string& body) {
    return m_pPeer->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(body.data()),
                                     static_cast<DWORD>(body.size()));
  };
  EXPECT_TRUE(apply(unsigned_));  // the check is off by default
  m_pPeer->SetSignCheck(1);
  EXPECT_FALSE(apply(unsigned_));
  EXPECT_FALSE(apply(signed_));  // no verifier: nothing counts as verified
  // The verifier writes to this string by reference, so no body may be applied after the test body
  // ends. Recording the bytes also shows that the peer passes item 29 on unchanged.
  std::string seenSignature;
  m_pPeer->SetSignVerifier([&](std::span<const BYTE>, std::span<const BYTE> signature, DWORD, LPCSTR) {
    seenSignature.assign(signature.begin(), signature.end());
    return seenSignature == "signature";
  });
  EXPECT_TRUE(apply(signed_));
  EXPECT_EQ(seenSignature, "signature");
  info.items[29] = "forged";
  EXPECT_FALSE(apply(info.build()));
}

TEST_F(ServerInfoTest, MalformedBodiesChangeNothing) {
  const std::string good = Fixture().build();
  ASSERT_TRUE(
      m_pPeer->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(good.data()), static_cast<DWORD>(good.size())));
  // The rejected body differs from the good one in its tag and has no items, so a peer that
  // applied fields before checking the length would show "OTHER" or an empty third table. The
  // second attempt claims just 20 bytes of the good body, less than the fixed part.
  ServerInfoBody lying = Fixture();
  lying.items.clear();
  lying.oemTag = "OTHER";
  lying.extensionLengthOverride = 1000;
  const std::string bad = lying.build();
  EXPECT_FALSE(
      m_pPeer->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(bad.data()), static_cast<DWORD>(bad.size())));
  EXPECT_FALSE(m_pPeer->UpdateServerInfo(nullptr, reinterpret_cast<const BYTE*>(good.data()), 20));
  EXPECT_STREQ(m_pPeer->GetOemQsTag(), "OEMQS");
  EXPECT_EQ(m_pPeer->ThirdTable().Count(), 2u);
}

}  // namespace
