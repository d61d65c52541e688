/*
 * Checks host address resolution, the cached adapter table, the range filter and the file helpers.
 * The adapter tests swap the system's interfaces for a fixed list through a fixture, so that
 * limits, lookups and sort order have exact answers; the fixture removes the list again because a
 * later test looks for the machine's real loopback. The other tests run rows of input against
 * expected output, or write to a temporary directory.
 */
#include "net/NetAdapters.h"
#include "net/NetAddress.h"
#include "net/NetFileUtil.h"
#include "net/SysInfo.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string IPText(const CLIB_IP& ip) {
  char sz[64];
  clibIPToText(ip, sz, sizeof(sz));
  return sz;
}

CLIB_IP AllOnes() {
  CLIB_IP ip;
  std::memset(ip.b, 0xFF, 16);
  return ip;
}

TEST(ResolveHostAddr, NumericNamesAndFailures) {
  struct Case {
    const char* host;
    BOOL lookup;
    bool wantV6;
    const char* want;  // null: all-ones; "" zero
  };
  // A failed lookup and a lookup that was not allowed must stay distinct: the same unknown host
  // gives all ones with lookup TRUE and all zeros with FALSE. Numeric addresses need no lookup,
  // while localhost counts as a name and gives zero without one.
  const Case cases[] = {
      {"127.0.0.1", FALSE, false, "127.0.0.1"},
      {"::1", FALSE, true, "127.0.0.1"},  // the runtime writes ::1 in its IPv4 form
      {"no-such-host.invalid", TRUE, false, nullptr},
      {"no-such-host.invalid", FALSE, false, ""},
      {"localhost", FALSE, false, ""},
  };
  for (const Case& c : cases) {
    // 2 is neither TRUE nor FALSE, so in the rows that want IPv4 a call that left the flag
    // untouched would fail.
    BOOL bV6 = 2;
    const CLIB_IP ip = ResolveHostAddr(c.host, c.lookup, &bV6);
    EXPECT_EQ(bV6 != 0, c.wantV6) << c.host;
    if (c.want == nullptr) {
      EXPECT_EQ(std::memcmp(ip.b, AllOnes().b, 16), 0) << c.host;
    } else if (*c.want == 0) {
      CLIB_IP zero{};
      EXPECT_EQ(std::memcmp(ip.b, zero.b, 16), 0) << c.host;
    } else {
      EXPECT_EQ(IPText(ip), c.want) << c.host;
    }
  }
  const CLIB_IP local = ResolveHostAddr("localhost", TRUE, nullptr);
  EXPECT_TRUE(clibIsLoopbackIP(local));
  EXPECT_TRUE(IsLocalAddress("127.0.0.1"));
  EXPECT_FALSE(IsLocalAddress("not an address"));
}

// Exceeds both cache limits: eth0 has seven addresses, and eth0, lo, VPN0 and veth0 to veth69 make
// 73 distinct names. Only the first eth0 entry carries a hardware address; its other six are left
// zero.
std::vector<NET_IF_ENTRY> ManyInterfaces() {
  std::vector<NET_IF_ENTRY> entries;
  entries.push_back({"eth0", "10.0.0.1", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}});
  for (int i = 2; i <= 7; ++i) entries.push_back({"eth0", "10.0.0." + std::to_string(i), {}});
  entries.push_back({"lo", "127.0.0.1", {}});
  entries.push_back({"VPN0", "10.8.0.2", {0x02, 0, 0, 0, 0, 9}});
  for (int i = 0; i < 70; ++i) entries.push_back({"veth" + std::to_string(i), "192.168.9.9", {}});
  return entries;
}

class AdapterSource : public ::testing::Test {
 protected:
  void SetUp() override { SetAdapterSourceForTests(&ManyInterfaces); }
  void TearDown() override { SetAdapterSourceForTests(nullptr); }
};

TEST_F(AdapterSource, CacheHoldsSixtyFourAdaptersWithFiveAddressesEach) {
  ASSERT_EQ(GetCachedAdapterCount(), kMaxCachedAdapters);
  const NET_ADAPTER* pEth = GetCachedAdapter(TRUE, 0);
  ASSERT_NE(pEth, nullptr);
  EXPECT_STREQ(pEth->szName, "eth0");
  EXPECT_EQ(pEth->nKind, NET_ADAPTER_ETHERNET);
  ASSERT_EQ(pEth->nAddressCount, 5);
  EXPECT_STREQ(pEth->aszAddresses[4], "10.0.0.5");
  EXPECT_EQ(GetCachedAdapter(FALSE, 1)->nKind, NET_ADAPTER_LOOPBACK);
  EXPECT_EQ(GetCachedAdapter(FALSE, 64), nullptr);

  BYTE mac[6];
  ASSERT_TRUE(GetMACByIP(clibTextToIP("10.0.0.3"), mac));
  EXPECT_EQ(mac[5], 0x55);
  EXPECT_FALSE(GetMACByIP(clibTextToIP("10.9.9.9"), mac));
  ASSERT_TRUE(GetLocalMAC(clibTextToIP("10.8.0.2"), mac));
  EXPECT_EQ(mac[5], 9);
  ASSERT_TRUE(GetDefaultMAC(mac));
  EXPECT_EQ(mac[0], 0x02);
  EXPECT_TRUE(IsLocalAddress("10.0.0.2"));
  EXPECT_TRUE(HasIPv4Address());
  EXPECT_FALSE(HasIPv6Address());
}

TEST_F(AdapterSource, SortedListPutsVpnAndLoopbackLast) {
  std::vector<NET_ADAPTER> table(4);
  // The first four adapters in source order are eth0, lo, VPN0 and veth0, and these same four come
  // back reordered. Sorting all the adapters before cutting to four would have put veth1 and veth2
  // in the table instead of lo and VPN0.
  const int n = GetNetAdapters(table.data(), 4);
  ASSERT_EQ(n, 4);
  EXPECT_STREQ(table[0].szName, "eth0");
  EXPECT_STREQ(table[1].szName, "veth0");
  EXPECT_STREQ(table[2].szName, "lo");
  EXPECT_STREQ(table[3].szName, "VPN0");
}

TEST(Adapters, TheSystemLoopbackIsFound) {
  bool bFound = false;
  for (int i = 0; GetCachedAdapter(i == 0, i) != nullptr; ++i)
    if (GetCachedAdapter(FALSE, i)->nKind == NET_ADAPTER_LOOPBACK) bFound = true;
  EXPECT_TRUE(bFound);
  char szName[300];
  EXPECT_TRUE(GetMachineName(szName, sizeof(szName)));
  const char* pHash = std::strchr(szName, '#');
  ASSERT_NE(pHash, nullptr);
  EXPECT_EQ(std::strlen(pHash + 1), 12u);
  char szOS[64];
  GetOSName(szOS, sizeof(szOS));
  EXPECT_STREQ(szOS, "Linux");
}

TEST(RangeFilter, Expressions) {
  const WORD values[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  struct Case {
    const char* expr;
    std::vector<WORD> want;
    int capacity;
  };
  // The values are given in descending order, which "*" keeps, while the selecting and excluding
  // forms return ascending results. A term without a sign selects. In "+,A1-A2-A3,B4,A7" the
  // double range and the term with another letter are skipped, which leaves 7.
  const Case cases[] = {
      {"+,A3-A5,A9", {3, 4, 5, 9}, 10},
      {"-, A3-A5", {1, 2, 6, 7, 8, 9, 10}, 10},
      {"*", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 10},
      {"A2", {2}, 10},
      {"+,A1-A2-A3,B4,A7", {7}, 10},
      {"", {}, 10},
  };
  for (const Case& c : cases) {
    WORD out[16] = {};
    const int n = FilterWordsByRange(c.expr, 'A', values, 10, out, c.capacity);
    ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.expr;
    EXPECT_EQ(std::vector<WORD>(out, out + n), c.want) << c.expr;
  }
  WORD small[2];
  // Too little room gives -1 rather than a shortened list: "*" needs ten places and "-,A1" nine,
  // but there are two.
  EXPECT_EQ(FilterWordsByRange("*", 'A', values, 10, small, 2), -1);
  EXPECT_EQ(FilterWordsByRange("-,A1", 'A', values, 10, small, 2), -1);
  EXPECT_EQ(FilterWordsByRange("A1", 0, values, 10, small, 2), 0);
  DWORD dvalues[] = {5, 1, 3};
  SortDWords(dvalues, 3);
  EXPECT_EQ(dvalues[0], 1u);
  EXPECT_EQ(dvalues[2], 5u);
}

TEST(NetFiles, SaveReportsSuccessAndFailureApart) {
  platform::test::TempDir dir;
  const std::string path = (dir / "saved.bin").string();
  EXPECT_TRUE(SaveBufferToFile(path.c_str(), "a\nb", 3));
  EXPECT_FALSE(SaveBufferToFile((dir / "missing" / "x.bin").c_str(), "a", 1));
  int nSize = 0;
  char* pText = LoadTextFile(path.c_str(), &nSize);
  // Loading as text turns the line feed into CR LF, and the size counts the terminator: four
  // characters plus one make 5. The raw load below still sees the 3 bytes saved.
  EXPECT_STREQ(pText, "a\r\nb");
  EXPECT_EQ(nSize, 5);
  FreeFileBuffer(pText);
  BYTE* pData = LoadFile(path.c_str(), &nSize);
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(nSize, 3);
  FreeFileBuffer(pData);
  EXPECT_EQ(LoadFile("", &nSize), nullptr);
  EXPECT_EQ(nSize, 0);
  // A missing file loads as an empty text of size 1, the terminator alone, and the result is
  // released like any other buffer.
  pText = LoadTextFile((dir / "none").c_str(), &nSize);
  EXPECT_STREQ(pText, "");
  EXPECT_EQ(nSize, 1);
  FreeFileBuffer(pText);
}

}  // namespace
