/*
 * Drives the data service registered as "CryptoSvr" through its string-keyed SetOpt and GetOpt.
 * Trade passwords go in under a client id and come back clear or enciphered, while
 * "BlowfishCrypto" turns the text passed in the id's place straight into cipher text. The fixture
 * prepares the key settings and registers the services; the helpers then fetch the store by name
 * and turn its buffer results into strings. Expected cipher texts come from the IX coder and
 * Blowfish functions, not from the service itself.
 */
#include "services/CCryptoService.h"

#include "services/UtilityServices.h"
#include "services/tests/ServicesFixture.h"

#include "appcore/FixedKeyTexts.h"
#include "appcore/HelperKeySettings.h"
#include "ix/CIXCommon.h"
#include "ix/ixfunc.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace servicetest;

constexpr int kBridgeRoom = 258;

class CryptoServiceTest : public ServiceTest {
 protected:
  CryptoServiceTest() {
    // The Blowfish test decrypts with a literal key, so it holds only while the key settings are
    // in their reset state.
    HelperKeySettings::Reset();
    RegisterUtilityServices(&core_);
  }

  // The bridge asks without a client: one store for the process.
  CCryptoService& Store() { return *static_cast<CCryptoService*>(core_.GetDataService(nullptr, "CryptoSvr")); }

  std::string Get(const std::string& clientId, int nType, int* pResult = nullptr) {
    // The preset text shows whether GetOpt wrote at all: for a missing client it must come back
    // unchanged.
    char szOut[kBridgeRoom] = "untouched";
    const int nResult = Store().GetOpt("TradeCrypto", clientId.c_str(), nType, szOut, kBridgeRoom);
    if (pResult) *pResult = nResult;
    return szOut;
  }

  std::string Blowfish(const std::string& text, int nHex, int nSize = 2048) {
    // The buffer starts without a NUL, so the conversion on return relies on GetOpt ending its
    // text within nSize, even when the result is empty.
    std::vector<char> out(static_cast<size_t>(nSize), 'x');
    Store().GetOpt("BlowfishCrypto", text.c_str(), nHex, out.data(), nSize);
    return out.data();
  }
};

// The text the IX value coder writes for a secure value.
std::string SecureValueText(const std::string& value) {
  CIXCommon coder(nullptr, nullptr);
  char szOut[512] = {};
  DWORD dwWritten = 0;
  if (!coder.IXEncode(reinterpret_cast<const BYTE*>(value.data()), static_cast<WORD>(value.size()), true, true, false,
                      szOut, sizeof szOut, &dwWritten))
    return "";
  return std::string(szOut, dwWritten);
}

TEST_F(CryptoServiceTest, KeepsOnePasswordPerClientClearAndEnciphered) {
  EXPECT_EQ(Store().SetOpt("TradeCrypto", "10086", "first"), 0);
  // A second password for the same id replaces the first. The bar and the backslash must come back
  // exactly as they went in.
  EXPECT_EQ(Store().SetOpt("TradeCrypto", "10086", "p|w\\d"), 0);
  EXPECT_EQ(Store().SetOpt("TradeCrypto", "20010", "other"), 0);

  int nResult = -1;
  EXPECT_EQ(Get("10086", 1, &nResult), "p|w\\d");
  EXPECT_EQ(nResult, 0);
  EXPECT_EQ(Get("20010", 1), "other");

  const std::string sealed = Get("10086", 0, &nResult);
  EXPECT_EQ(nResult, 0);
  EXPECT_NE(sealed, "p|w\\d");
  EXPECT_FALSE(sealed.empty());
  // Comparing with a separate run of the coder works only because equal input gives equal cipher
  // text.
  EXPECT_EQ(sealed, SecureValueText("p|w\\d"));
  // Any type but 1 answers the stored form.
  EXPECT_EQ(Get("10086", 7), sealed);
}

TEST_F(CryptoServiceTest, MissingClientAnswersOneAndLeavesTheResult) {
  Store().SetOpt("TradeCrypto", "10086", "secret");
  int nResult = 0;
  // "1008" is the beginning of the stored "10086", so this fails if ids are matched by prefix.
  EXPECT_EQ(Get("1008", 1, &nResult), "untouched");
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(Get("", 0, &nResult), "untouched");
  EXPECT_EQ(nResult, 1);
}

TEST_F(CryptoServiceTest, ResultIsCutToTheCallersRoom) {
  Store().SetOpt("TradeCrypto", "10086", "abcdefgh");
  char szOut[5] = "zzzz";
  // Five bytes hold four characters and the NUL; a cut result still counts as success.
  EXPECT_EQ(Store().GetOpt("TradeCrypto", "10086", 1, szOut, 5), 0);
  EXPECT_STREQ(szOut, "abcd");
}

TEST_F(CryptoServiceTest, RemovesRecordsAtLogout) {
  Store().SetOpt("TradeCrypto", "10086", "one");
  Store().SetOpt("TradeCrypto", "20010", "two");
  Store().SetOpt("TradeCrypto", "30000", "three");

  EXPECT_EQ(Store().SetOpt("RemoveTradeCrypto", "10086"), 0);
  int nResult = 0;
  Get("10086", 1, &nResult);
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(Get("20010", 1), "two");

  // An empty password leaves nothing behind, as the bridge's scratch entry expects.
  Store().SetOpt("TradeCrypto", "20010", "");
  Get("20010", 1, &nResult);
  EXPECT_EQ(nResult, 1);

  // At this point "30000" is the one record left; a null id clears the whole store.
  EXPECT_EQ(Store().SetOpt("RemoveTradeCrypto", static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(Store().GetRecordCount(), 0u);
}

TEST_F(CryptoServiceTest, PasswordTooLongForTheRecordDropsTheOldOne) {
  Store().SetOpt("TradeCrypto", "10086", "old");
  // The old password has to go too, or the client would be answered with one that is no longer
  // current.
  Store().SetOpt("TradeCrypto", "10086", std::string(600, 'p').c_str());
  int nResult = 0;
  Get("10086", 1, &nResult);
  EXPECT_EQ(nResult, 1);
}

TEST_F(CryptoServiceTest, BlowfishCryptoEnciphersTheEndTextWithTheKeySetting) {
  // The empty text enciphers "_end" and four zero bytes: one block.
  const std::string hex = Blowfish("", 1);
  // The loop below cuts sixteen digits into byte pairs, so a shorter text must end the test here.
  ASSERT_EQ(hex.size(), 16u);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // The same eight bytes in the other output form take twelve characters, the length of padded
  // Base64.
  EXPECT_EQ(Blowfish("", 0).size(), 12u);

  BYTE block[8];
  for (int i = 0; i < 8; ++i)
    block[i] = static_cast<BYTE>(std::stoi(hex.substr(2 * static_cast<size_t>(i), 2), nullptr, 16));
  IXBlowfishContext context;
  IXBlowfishInit(context);
  const std::string key = "pq!{+3?w6zx}rm!fk==)";
  IXBlowfishSetKey(context, reinterpret_cast<const BYTE*>(key.data()), static_cast<int>(key.size()));
  ASSERT_TRUE(IXBlowfishDecrypt(context, block, 8));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 8), std::string("_end\0\0\0\0", 8));

  // Seven characters and their NUL fill one block, eight need two.
  EXPECT_EQ(Blowfish("abc", 1).size(), 16u);
  EXPECT_EQ(Blowfish("abcd", 1).size(), 32u);

  char szExpected[64];
  BlowfishEndText("13800001111", TRUE, szExpected, sizeof szExpected);
  EXPECT_EQ(Blowfish("13800001111", 1), szExpected);
}

TEST_F(CryptoServiceTest, BlowfishCryptoLengthLimitAndIgnoredKeyNumber) {
  // 1011 characters, "_end" and the NUL make 1016 bytes, or 127 blocks and 2032 digits. One
  // character more would need 1024 bytes, and the answer is empty.
  EXPECT_EQ(Blowfish(std::string(1011, 'x'), 1).size(), 2032u);
  EXPECT_EQ(Blowfish(std::string(1012, 'x'), 1), "");
  EXPECT_EQ(Blowfish("abc", 1, 5), Blowfish("abc", 1).substr(0, 4));

  const std::string before = Blowfish("abc", 0);
  // The number is kept and can be read back, but the cipher text must not change with it.
  EXPECT_EQ(Store().SetOpt("BlowfishKey", 42), 0);
  EXPECT_EQ(Store().GetBlowfishKey(), 42);
  EXPECT_EQ(Blowfish("abc", 0), before);
}

TEST_F(CryptoServiceTest, OtherKeys) {
  EXPECT_EQ(Store().SetOpt("OtherCrypto"), 0);
  EXPECT_EQ(Store().GetOpt("OtherCrypto"), 0);
  EXPECT_EQ(Store().GetOpt("NoSuchKey"), 0);
  // GetOpt answers 0 for known and unknown keys alike; SetOpt is where an unknown key shows.
  EXPECT_NE(Store().SetOpt("NoSuchKey"), 0);
}

}  // namespace
