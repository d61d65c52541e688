/*
 * Tests how a user's fields are set, written to a flat byte record, read back and queried by
 * option name. FillEveryField gives a source user distinct values and Written turns it into a
 * record; the tests then feed whole, shortened or hand-built records to SerializeUserR on a fresh
 * user. Users made directly carry one reference that LocalUser drops, while the user made through
 * a table is dropped by the table's removal.
 */
#include "zediv/CTARpcUserInfo.h"

#include "zediv/CTARpcUserTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using qor::zediv::CTARpcUserInfo;
using qor::zediv::CTARpcUserTable;

namespace {

// A user owned by the test alone (count 1), dropped at the end.
struct LocalUser {
  CTARpcUserInfo* p = new CTARpcUserInfo();
  ~LocalUser() { p->DelRef("test"); }
  CTARpcUserInfo* operator->() const { return p; }
};

void FillEveryField(CTARpcUserInfo& user) {
  user.SetDevice("dev");
  user.SetBuildName("bld");
  user.SetEthernetIp(clibTextToIP("10.0.0.8"));
  user.SetInternetIp(clibTextToIP("2001:db8::5"));
  const BYTE mac[6] = {1, 2, 3, 4, 5, 6};
  user.SetMAC(mac);
  user.SetClientType(0x4142);
  user.SetClientVer(0x01020304);
  user.Set("EntryPoint", 0x1234);
  // 0x1F7 does not fit the one byte the record has for it; the round trip expects 0xF7 back.
  user.Set("ZoneID", 0x1F7);
  user.Set("UOrgID", 0x0A0B0C0D);
  user.Set("UOrg", "org");
  user.Set("UID", "uid-1");
  user.Set("RoleID", 77);
  user.Set("UName", "name");
  user.Set("AccessCode", 0x55AA);
  user.SetServerID(3);
  user.SetAssignedId(26);
  user.Set("APSocketID", 99);
}

// The buffer starts larger than needed and is cut to the length the writer reports, so
// record.size() is the exact size the tests count with.
std::vector<BYTE> Written(const CTARpcUserInfo& user) {
  std::vector<BYTE> area(1024);
  int nLength = 0;
  EXPECT_TRUE(CTARpcUserInfo::SerializeUserW(user, area.data(), static_cast<int>(area.size()), &nLength));
  area.resize(static_cast<size_t>(nLength));
  return area;
}

TEST(CTARpcUserInfo, RecordRoundTripRestoresEverythingButTheSocketId) {
  LocalUser source;
  FillEveryField(*source.p);
  // The sum below is 94 bytes: "dev" takes 4 with its terminator, an address 16 whether it is IPv4
  // or IPv6, "uid-1" 6 and the zone one byte.
  const std::vector<BYTE> record = Written(*source.p);
  // Texts with terminators, two addresses, MAC and the numbers.
  ASSERT_EQ(record.size(), 4u + 16 + 6 + 4 + 2 + 4 + 2 + 1 + 4 + 4 + 6 + 4 + 5 + 4 + 16 + 4 + 4 + 4);

  LocalUser copy;
  platform::ByteReader reader(std::span<const uint8_t>(record.data(), record.size()));
  ASSERT_TRUE(copy->SerializeUserR(reader));
  EXPECT_EQ(reader.remaining(), 4u);
  EXPECT_STREQ(copy->GetDevice(), "dev");
  EXPECT_STREQ(copy->GetBuildName(), "bld");
  EXPECT_EQ(clibCompareIP(copy->GetEthernetIp(), source->GetEthernetIp()), 0);
  EXPECT_EQ(clibCompareIP(copy->GetInternetIp(), source->GetInternetIp()), 0);
  EXPECT_EQ(std::memcmp(copy->GetMAC(), source->GetMAC(), 6), 0);
  EXPECT_EQ(copy->GetClientType(), 0x4142);
  EXPECT_EQ(copy->GetClientVer(), 0x01020304u);
  EXPECT_EQ(copy->GetEntryPoint(), 0x1234);
  EXPECT_EQ(copy->GetZoneID(), 0xF7);
  EXPECT_EQ(copy->GetUOrgID(), 0x0A0B0C0Du);
  EXPECT_STREQ(copy->GetUOrg(), "org");
  EXPECT_STREQ(copy->GetUID(), "uid-1");
  EXPECT_EQ(copy->GetRoleID(), 77u);
  EXPECT_STREQ(copy->GetUName(), "name");
  EXPECT_EQ(copy->GetAccessCode(), 0x55AAu);
  EXPECT_EQ(copy->GetServerID(), 3u);
  EXPECT_EQ(copy->GetSessionID(), 26u);
  EXPECT_EQ(copy->GetAPSocketID(), 0u);
}

TEST(CTARpcUserInfo, ShortRecordsFailWithoutReadingPastTheEnd) {
  LocalUser source;
  FillEveryField(*source.p);
  const std::vector<BYTE> record = Written(*source.p);
  // The reader needs 90 of the 94 bytes: prefixes of 0 to 89 bytes must fail and exactly 90 must
  // succeed, so the last four are optional.
  const size_t nNeeded = record.size() - 4;
  for (size_t n = 0; n < nNeeded; ++n) {
    // Each prefix on its own heap block, so a read past it is caught.
    std::vector<BYTE> prefix(record.begin(), record.begin() + static_cast<long>(n));
    LocalUser copy;
    platform::ByteReader reader(std::span<const uint8_t>(prefix.data(), prefix.size()));
    EXPECT_FALSE(copy->SerializeUserR(reader)) << n;
  }
  std::vector<BYTE> exact(record.begin(), record.begin() + static_cast<long>(nNeeded));
  LocalUser copy;
  platform::ByteReader reader(std::span<const uint8_t>(exact.data(), exact.size()));
  EXPECT_TRUE(copy->SerializeUserR(reader));

  // One byte short of the full record, the writer must fail and leave the length as it was, here
  // -1.
  std::vector<BYTE> area(record.size() - 1);
  int nLength = -1;
  EXPECT_FALSE(CTARpcUserInfo::SerializeUserW(*source.p, area.data(), static_cast<int>(area.size()), &nLength));
  EXPECT_EQ(nLength, -1);
}

// Builds a record by hand with texts longer than their fields. The reader keeps 15 of 40, 15 of 20
// and 127 of 300 characters but must still skip to each terminator; otherwise the fields after it
// would be read from the wrong place.
TEST(CTARpcUserInfo, ReaderKeepsTextsToTheirFields) {
  std::vector<BYTE> record;
  platform::ByteWriter writer(record);
  writer.bytes(std::string(40, 'd'));
  writer.u8(0);
  writer.fill(22);
  writer.bytes(std::string(20, 'b'));
  writer.u8(0);
  writer.fill(2 + 4 + 2 + 1 + 4);
  writer.bytes(std::string(300, 'o'));
  writer.u8(0);
  writer.u8(0);  // UID empty
  writer.fill(4);
  writer.u8(0);  // UName empty
  writer.fill(4 + 16 + 4 + 4);
  LocalUser user;
  // The earlier value shows that an empty text in the record overwrites the field.
  user->Set("UID", "old");
  platform::ByteReader reader(std::span<const uint8_t>(record.data(), record.size()));
  ASSERT_TRUE(user->SerializeUserR(reader));
  EXPECT_EQ(std::string(user->GetDevice()), std::string(15, 'd'));
  EXPECT_EQ(std::string(user->GetBuildName()), std::string(15, 'b'));
  EXPECT_EQ(std::string(user->GetUOrg()), std::string(127, 'o'));
  EXPECT_STREQ(user->GetUID(), "");
}

TEST(CTARpcUserInfo, Options) {
  LocalUser user;
  user->Set("VUserData", std::string(200, 'x').c_str());
  EXPECT_EQ(std::string(user->GetVUserData()), std::string(127, 'x'));
  // A null text leaves the 127 characters in place; an empty one clears them.
  user->Set("VUserData", static_cast<LPCSTR>(nullptr));
  EXPECT_EQ(std::string(user->GetVUserData()).size(), 127u);
  user->Set("VUserData", "");
  EXPECT_STREQ(user->GetVUserData(), "");
  EXPECT_EQ(user->Set("NoSuchOption", 1), -1);
  EXPECT_EQ(user->Get("NoSuchOption", nullptr), -1);

  user->SetInternetIp(clibTextToIP("192.168.10.1"));
  struct Case {
    int nRoom;
    std::string expected;
  };
  for (const Case& c : {Case{5, "192.1"}, Case{64, "192.168.10.1"}, Case{0, ""}}) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    // nLength goes in as the room and comes out as the count written: room 5 gives the first five
    // characters "192.1", room 0 gives none. The '#' fill shows that the byte after the text is
    // untouched.
    int nLength = c.nRoom;
    ASSERT_EQ(user->Get("InternetIp", buffer, &nLength), 0);
    EXPECT_EQ(nLength, static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(nLength)), c.expected);
    EXPECT_EQ(buffer[nLength], '#') << "no terminator is added";
  }

  const BYTE mac[6] = {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03};
  user->SetMAC(mac);
  char szMac[32] = {};
  int nMac = 31;
  ASSERT_EQ(user->Get("MAC", szMac, &nMac), 0);
  EXPECT_EQ(std::string(szMac, static_cast<size_t>(nMac)), "ABCDEF010203");

  WORD wType = 0;
  DWORD dwCodePage = 0;
  LPCSTR lpszClass = nullptr;
  user->SetClientType(40);
  EXPECT_EQ(user->Get("ClientType", &wType), 0);
  EXPECT_EQ(user->Get("CodePage", &dwCodePage), 0);
  EXPECT_EQ(user->Get("ObjClsName", &lpszClass), 0);
  EXPECT_EQ(wType, 40);
  EXPECT_EQ(dwCodePage, 936u);
  EXPECT_STREQ(lpszClass, "CTARpcUserInfo");
}

TEST(CTARpcUserInfo, SessionManagementKeepsOnlyTheKeptFlags) {
  LocalUser user;
  // 0x101 masked by 0xFF leaves 0x01, and adding 0x10 gives 0x11: the second call drops 0x100 but
  // keeps the low bit.
  user->SSManager(0x101, 0, 0, 0);
  user->SSManager(0x10, 0xFF, 7, 8);
  EXPECT_EQ(user->GetFlags(), 0x11u);
  EXPECT_EQ(user->GetData1(), 7u);
  EXPECT_EQ(user->GetData2(), 8u);
}

TEST(CTARpcUserInfo, UserManageOptionTellsTheRelationModule) {
  CTARpcUserTable table;
  std::vector<std::string> events;
  table.SetRelationNotify([&](LPCSTR lpszEvent, CTARpcUserInfo*) { events.emplace_back(lpszEvent); });
  CTARpcUserTable::NewUser params;
  CTARpcUserInfo* pUser = table.CreateRpcUser(params);
  ASSERT_NE(pUser, nullptr);
  // Set reaches the callback of the table that created the user. Only this event is recorded;
  // creating the user with default parameters added none.
  pUser->Set("UserManage", "Refresh");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "Refresh");
  table.RemoveRpcUser(pUser->GetVUserID());
}

}  // namespace
