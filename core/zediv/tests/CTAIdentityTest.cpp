/*
 * Checks how an identity object takes on its values and gives them back. Option values pass
 * through Apply, which packs them into the va_list that ApplyClientOption reads, and the getters
 * then show what was kept, cut or left empty. The remaining tests cover the password getter's rule
 * on buffer size and the counting of references.
 */
#include "zediv/CTAIdentity.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

using qor::zediv::CTAIdentity;

namespace {

// Variadic arguments get no type check, so each value must already have the type its option reads.
// That is why the null LoginID below is cast to LPCSTR. The result tells whether the name was
// known.
bool Apply(CTAIdentity& identity, LPCSTR lpszName, ...) {
  va_list args;
  va_start(args, lpszName);
  const bool bKnown = identity.ApplyClientOption(lpszName, args);
  va_end(args);
  return bKnown;
}

TEST(CTAIdentity, Defaults) {
  CTAIdentity id;
  EXPECT_EQ(id.GetPersistentFlag(), 1);
  EXPECT_EQ(id.GetEncryptLv(), 2);
  EXPECT_TRUE(id.GetWeakAlgoRirm());
  EXPECT_EQ(id.GetIdealPKIType(), 0);
  EXPECT_EQ(id.GetClientType() + id.GetClientVer() + id.GetEntryPointID(), 0u);
  for (LPCSTR p : {id.GetDevice(), id.GetBuildName(), id.GetOEMName(), id.GetLoginID(), id.GetIdentityText()}) {
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "");
  }
}

TEST(CTAIdentity, ClientOptions) {
  CTAIdentity id;
  // The temporary string dies at the end of this statement, so the identity needs its own copy. Of
  // 20 characters 15 are kept, and of the 70 in OEMName 63.
  EXPECT_TRUE(Apply(id, "Device", std::string(20, 'd').c_str()));
  EXPECT_TRUE(Apply(id, "OEMName", std::string(70, 'o').c_str()));
  EXPECT_TRUE(Apply(id, "ClientVer", 1000));
  EXPECT_TRUE(Apply(id, "WeakAlgoRirm", 5));
  // Only the low 16 bits survive: 0x12345 is read back as 0x2345.
  EXPECT_TRUE(Apply(id, "ClientType", 0x12345));
  EXPECT_TRUE(Apply(id, "LoginID", static_cast<LPCSTR>(nullptr)));
  EXPECT_FALSE(Apply(id, "NotAnIdentityOption", 1));
  EXPECT_EQ(std::string(id.GetDevice()), std::string(15, 'd'));
  EXPECT_EQ(std::string(id.GetOEMName()), std::string(63, 'o'));
  EXPECT_EQ(id.GetClientVer(), 1000u);
  EXPECT_TRUE(id.GetWeakAlgoRirm());
  EXPECT_EQ(id.GetClientType(), 0x2345);
  EXPECT_STREQ(id.GetLoginID(), "");

  EXPECT_TRUE(Apply(id, "IdentityInfo", "dev", "build", 14, "7.12.345", 3, 0, 1, 0, 4, "oem", "user", "secret"));
  // The text "7.12.345" is packed with its last part in the high word: 345 * 65536 + 7 * 256 + 12
  // = 22611724.
  EXPECT_EQ(id.GetClientVer(), (345u << 16) | (7u << 8) | 12u);
  EXPECT_STREQ(id.GetDevice(), "dev");
  EXPECT_STREQ(id.GetBuildName(), "build");
  EXPECT_EQ(id.GetClientType(), 14);
  EXPECT_EQ(id.GetEntryPointID(), 3);
  EXPECT_EQ(id.GetPersistentFlag(), 0);
  EXPECT_EQ(id.GetEncryptLv(), 1);
  EXPECT_FALSE(id.GetWeakAlgoRirm());
  EXPECT_EQ(id.GetIdealPKIType(), 4);
  EXPECT_STREQ(id.GetLoginID(), "user");
  char buffer[64];
  int nLength = 64;
  id.GetLoginPass(buffer, &nLength);
  EXPECT_EQ(nLength, 6);
  EXPECT_STREQ(buffer, "secret");
}

TEST(CTAIdentity, PasswordNeedsRoomForItsStoredLength) {
  CTAIdentity id;
  id.SetLoginPass("0123456789");
  char buffer[64] = "untouched";
  // The length goes in as the buffer size and comes out as the password length. Eight bytes cannot
  // hold ten characters, so neither the buffer nor the length is touched.
  int nLength = 8;
  id.GetLoginPass(buffer, &nLength);
  EXPECT_EQ(nLength, 8);
  EXPECT_STREQ(buffer, "untouched");
  nLength = 64;
  id.GetLoginPass(buffer, &nLength);
  EXPECT_EQ(nLength, 10);
  EXPECT_STREQ(buffer, "0123456789");
}

TEST(CTAIdentity, SharedByReference) {
  // A new identity starts with one reference. DelRef only reports the count, even at 0, so the
  // owner has to delete the object.
  auto* pId = new CTAIdentity;
  EXPECT_EQ(pId->AddRef(), 2);
  EXPECT_EQ(pId->DelRef(), 1);
  EXPECT_EQ(pId->DelRef(), 0);
  delete pId;
}

}  // namespace
