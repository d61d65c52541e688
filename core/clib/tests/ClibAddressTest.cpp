/*
 * Checks the address helpers for IPv4, IPv6, socket addresses and hardware addresses. IPv4
 * addresses are DWORDs in network byte order, and CLIB_IP holds 16 bytes that can carry either
 * family, with IPv4 in mapped form. Expected values are built with the system's inet_pton through
 * V4 and V6, so the library's parsers are compared with an independent one. Failed parsing is
 * expected to give zero values, which the tests check alongside truncation, carries and range
 * limits.
 */
#include "clib/ClibAddress.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Needs a valid dotted address, because inet_pton fills the result only on success and its return
// value is not checked.
DWORD V4(const char* text) {
  in_addr a;
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// The returned text is copied into the std::string before the local buffer goes out of scope.
std::string Text4(DWORD ip) {
  char out[32];
  return clibIPv4ToText(ip, out, sizeof(out));
}

std::string IpText(const CLIB_IP& ip) {
  char out[64];
  return clibIPToText(ip, out, sizeof(out));
}

CLIB_IP V6(const char* text) {
  CLIB_IP ip;
  inet_pton(AF_INET6, text, ip.b);
  return ip;
}

}  // namespace

TEST(ClibAddress, IPv4Texts) {
  EXPECT_EQ(clibTextToIPv4(" 10. 1.2.3"), V4("10.1.2.3"));
  EXPECT_EQ(clibTextToIPv4("10.1.2"), 0u);
  // An octet above 255 is not rejected but wraps: 300 - 256 = 44.
  EXPECT_EQ(clibTextToIPv4("300.1.1.1"), V4("44.1.1.1"));
  EXPECT_EQ(clibTextToIPv4(nullptr), 0u);
  EXPECT_EQ(Text4(V4("192.168.0.1")), "192.168.0.1");
  char out[32];
  EXPECT_STREQ(clibIPv4ToCommaText(V4("1.2.3.4"), out, sizeof(out)), "1,2,3,4");
  // A size of 8 leaves room for seven characters and the terminator, so the text is cut after
  // "192.168".
  EXPECT_STREQ(clibIPv4ToText(V4("192.168.100.200"), out, 8), "192.168");
  EXPECT_EQ(clibIPv4ToHostOrder(V4("1.2.3.4")), 0x01020304u);
  // The family test is loose: two parts are enough here, although the parser above returns 0 for
  // three. Null counts as IPv4 text and not as IPv6.
  EXPECT_TRUE(clibIsIPv4Text("1.2"));
  EXPECT_TRUE(clibIsIPv4Text(nullptr));
  EXPECT_FALSE(clibIsIPv6Text(nullptr));
  EXPECT_TRUE(clibIsIPv6Text("::1"));
  EXPECT_LT(clibCompareIPv4(V4("1.2.3.4"), V4("1.2.3.5")), 0);
}

TEST(ClibAddress, IPv4Classes) {
  struct {
    const char* ip;
    BOOL priv;
    BOOL pub;
  } cases[] = {
      {"8.8.8.8", FALSE, TRUE},    {"192.168.1.1", TRUE, FALSE}, {"10.0.0.1", TRUE, FALSE},
      {"172.16.0.1", TRUE, FALSE}, {"172.32.0.1", FALSE, TRUE},  {"169.1.1.1", TRUE, FALSE},
      {"127.0.0.1", FALSE, FALSE}, {"0.0.0.0", FALSE, FALSE},    {"8.8.8.255", FALSE, FALSE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clibIsPrivateIPv4(V4(c.ip)), c.priv) << c.ip;
    EXPECT_EQ(clibIsPublicIPv4(V4(c.ip)), c.pub) << c.ip;
    EXPECT_EQ(clibIsPublicIP(clibIPv4ToIP(V4(c.ip))), c.pub) << c.ip;
  }
  EXPECT_TRUE(clibIsLoopbackIPv4(V4("127.9.9.9")));
  EXPECT_TRUE(clibIsBroadcastIPv4(V4("10.0.0.255")));
}

TEST(ClibAddress, MasksRangesAndArithmetic) {
  char out[64];
  // A prefix of 20 is two full octets plus four bits, so the third mask octet is 240.
  EXPECT_STREQ(clibIPv4MaskToText(V4("192.168.0.0"), V4("255.255.240.0"), out, sizeof(out)), "192.168.0.0/20");
  DWORD ip, mask, low, high;
  clibTextToIPv4Mask("192.168.*.*", &ip, &mask);
  EXPECT_EQ(ip, V4("192.168.0.0"));
  EXPECT_EQ(mask, V4("255.255.0.0"));
  clibTextToIPv4Mask("10.1.255.3/20", &ip, &mask);
  EXPECT_EQ(ip, V4("10.1.240.3"));
  EXPECT_EQ(mask, V4("255.255.240.0"));
  // Bounds given in reverse order are swapped, so low is not above high.
  ASSERT_TRUE(clibTextToIPv4Range("10.0.0.9-10.0.0.1", &low, &high));
  EXPECT_EQ(low, V4("10.0.0.1"));
  EXPECT_EQ(high, V4("10.0.0.9"));
  // With a prefix, the host bits are cleared for the low bound and set for the high one.
  ASSERT_TRUE(clibTextToIPv4Range("10.1.2.3/8", &low, &high));
  EXPECT_EQ(Text4(low), "10.0.0.0");
  EXPECT_EQ(Text4(high), "10.255.255.255");
  clibTextToIPv4Range("192.168.*.*", &low, &high);
  EXPECT_EQ(low, V4("192.168.0.0"));
  EXPECT_EQ(high, low);
  EXPECT_FALSE(clibTextToIPv4Range("garbage", &low, &high));
  EXPECT_EQ(low, 0u);
  EXPECT_FALSE(clibTextToIPv4Range(nullptr, &low, &high));
  EXPECT_TRUE(clibIsIPv4InRange(V4("10.3.0.0"), V4("10.0.0.0"), V4("10.255.255.255")));
  EXPECT_FALSE(clibIsIPv4InRange(V4("11.0.0.0"), V4("10.0.0.0"), V4("10.255.255.255")));

  // Offsets carry and borrow across octets: 250 + 10 = 260 leaves 4 and carries 1 into the next
  // octet. This needs host-order arithmetic, as the stored value is in network order.
  EXPECT_EQ(Text4(clibIPv4Offset(V4("10.0.0.250"), 10)), "10.0.1.4");
  EXPECT_EQ(Text4(clibIPv4Offset(V4("10.0.0.250"), 256)), "10.0.1.250");
  EXPECT_EQ(Text4(clibIPv4Offset(V4("10.0.1.4"), -10)), "10.0.0.250");
  EXPECT_EQ(clibIPv4Distance(V4("10.0.0.1"), V4("10.0.1.1")), 256);
  EXPECT_EQ(clibIPv4Distance(V4("10.0.1.1"), V4("10.0.0.1")), -256);
  // The real distance is 16,777,216, but it is reported as the largest int, and the reverse as the
  // smallest. The cast lets the latter be compared by its bit pattern.
  EXPECT_EQ(clibIPv4Distance(V4("10.0.0.0"), V4("11.0.0.0")), 0x7FFFFFFF);
  EXPECT_EQ(static_cast<unsigned>(clibIPv4Distance(V4("11.0.0.0"), V4("10.0.0.0"))), 0x80000000u);
}

TEST(ClibAddress, IPValuesAndTexts) {
  CLIB_IP mapped = clibTextToIP("::ffff:1.2.3.4");
  EXPECT_TRUE(clibIsIPv4MappedIP(mapped));
  EXPECT_EQ(0, memcmp(mapped.b, V6("::ffff:1.2.3.4").b, 16));
  CLIB_IP ll = clibTextToIP("fe80::1");
  EXPECT_EQ(0, memcmp(ll.b, V6("fe80::1").b, 16));
  EXPECT_EQ(0, memcmp(clibTextToIP("2001:DB8:0:0:1::1").b, V6("2001:db8::1:0:0:1").b, 16));
  char out[64];
  struct {
    const char* in;
    const char* out;
  } texts[] = {
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"1:0:2:3:4:5:6:7", "1::2:3:4:5:6:7"},
      {"1::", "1::"},
      {"::", "::"},
      {"::2:0:0:3", "::2:0:0:3"},
      {"fe80::1", "fe80::1"},
  };
  for (const auto& t : texts) EXPECT_STREQ(clibIPv6ToText(V6(t.in), out, sizeof(out)), t.out);
  CLIB_IP zero{};
  // Nine groups, a group of five digits and non-hex text are rejected, leaving all 16 bytes zero.
  EXPECT_EQ(0, memcmp(clibTextToIP("1:2:3:4:5:6:7:8:9").b, zero.b, 16));
  EXPECT_EQ(0, memcmp(clibTextToIP("12345::1").b, zero.b, 16));
  EXPECT_EQ(0, memcmp(clibTextToIP("xyz").b, zero.b, 16));
  EXPECT_EQ(IpText(V6("::1")), "127.0.0.1");
  EXPECT_EQ(IpText(clibTextToIP("10.1.2.3")), "10.1.2.3");
  EXPECT_EQ(clibIPToIPv4(V6("::1")), V4("127.0.0.1"));
  EXPECT_EQ(clibIPToIPv4(V6("fe80::1")), 0u);
  EXPECT_STREQ(clibIPToDecimalText(V6("::1"), out, sizeof(out)), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1");
  EXPECT_TRUE(clibIsPublicIP(clibIPv4ToIP(V4("8.8.8.8"))));
  EXPECT_FALSE(clibIsPublicIP(V6("::1")));
  EXPECT_FALSE(clibIsPublicIP(V6("fe80::1")));
  EXPECT_FALSE(clibIsPublicIP(V6("fd00::1")));
  EXPECT_TRUE(clibIsPublicIP(V6("2001:db8::1")));
  // febf is the last first group inside fe80::/10, and fe00 below lies outside it.
  EXPECT_TRUE(clibIsPrivateIP(V6("febf::1")));
  EXPECT_FALSE(clibIsPrivateIP(V6("fe00::1")));
  EXPECT_TRUE(clibIsLoopbackIP(clibIPv4ToIP(V4("127.0.0.2"))));
  // This check is for ::1 itself; an IPv4 loopback in mapped form is accepted by clibIsLoopbackIP
  // instead.
  EXPECT_FALSE(clibIsIPv6Loopback(clibIPv4ToIP(V4("127.0.0.1"))));
}

TEST(ClibAddress, IPMasksAndRanges) {
  CLIB_IP ip, mask, low, high;
  char out[64];
  // 33 bits end one bit into the third group, so the prefix length must be recovered from a mask
  // that does not stop at a whole byte. The host part ff is kept.
  ASSERT_TRUE(clibTextToIPMask("2001:db8::ff/33", &ip, &mask));
  EXPECT_STREQ(clibIPMaskToText(ip, mask, out, sizeof(out)), "2001:db8::ff/33");
  ASSERT_TRUE(clibTextToIPMask("192.168.0.0/20", &ip, &mask));
  EXPECT_STREQ(clibIPMaskToText(ip, mask, out, sizeof(out)), "192.168.0.0/20");
  // 120 bits leave the last byte free, so the range runs from ::0 to ::ff under the prefix, a
  // distance of 255.
  ASSERT_TRUE(clibTextToIPRange("2001:db8::/120", &low, &high));
  EXPECT_STREQ(clibIPv6ToText(high, out, sizeof(out)), "2001:db8::ff");
  EXPECT_EQ(clibIPDistance(low, high), 255);
  EXPECT_TRUE(clibIsIPInRange(V6("2001:db8::10"), low, high));
  EXPECT_STREQ(clibIPv6ToText(clibIPOffset(V6("::ff"), 1), out, sizeof(out)), "::100");
  ASSERT_TRUE(clibTextToIPRange("10.0.0.9-10.0.0.1", &low, &high));
  EXPECT_EQ(IpText(low), "10.0.0.1");
}

TEST(ClibAddress, SocketAddressLengths) {
  // Large enough for either family, since the same storage is reused for IPv4 and IPv6 below.
  sockaddr_storage ss;
  socklen_t len = 0;
  auto* sa = reinterpret_cast<sockaddr*>(&ss);
  clibIPToSockAddrAuto(sa, clibTextToIP("10.1.2.3"), 443, &len);
  // 16 and 28 are the sizes of sockaddr_in and sockaddr_in6, so the reported length follows the
  // family that was chosen.
  EXPECT_EQ(len, 16u);
  EXPECT_EQ(sa->sa_family, AF_INET);
  EXPECT_EQ(clibGetSockAddrPort(sa), 443);
  char out[64];
  EXPECT_STREQ(clibSockAddrToText(sa, out, sizeof(out)), "10.1.2.3");
  clibIPToSockAddrAuto(sa, V6("fe80::1"), 80, &len);
  EXPECT_EQ(len, 28u);
  EXPECT_EQ(sa->sa_family, AF_INET6);
  EXPECT_STREQ(clibSockAddrToText(sa, out, sizeof(out)), "fe80::1");
  EXPECT_EQ(0, memcmp(clibGetSockAddrIP(sa).b, V6("fe80::1").b, 16));
  clibIPToSockAddr(sa, AF_INET, V6("::1"), 1, &len);  // forced IPv4 form
  EXPECT_EQ(len, 16u);
  EXPECT_EQ(clibGetSockAddrIPv4(reinterpret_cast<sockaddr_in*>(sa)), V4("127.0.0.1"));
  EXPECT_EQ(clibGetSockAddrPort(nullptr), 0);
  EXPECT_STREQ(clibSockAddrToText(nullptr, out, sizeof(out)), "");
  sockaddr_in in4;
  // Family 0 is replaced by AF_INET.
  clibMakeSockAddrIPv4Family(&in4, 0, V4("1.2.3.4"), 99, &len);
  EXPECT_EQ(in4.sin_family, AF_INET);
  EXPECT_EQ(len, 16u);
}

TEST(ClibAddress, MachineIdentifiers) {
  BYTE a[6], b[6], zero[6] = {};
  clibTextToMac("00-1A-2b-3C-4d-5E", a);
  clibTextToMac("001A2B3C4D5E", b);
  EXPECT_EQ(0, memcmp(a, b, 6));
  char out[16];
  EXPECT_STREQ(clibMacToText(a, out, sizeof(out)), "001A2B3C4D5E");
  // Eleven digits, a short last part, non-hex digits and an empty string. The first of them finds
  // a valid address in the array, so the zeros show that failure clears the output.
  for (const char* bad : {"001A2B3C4D5", "00-1A-2b-3C-4d-5", "zz1A2B3C4D5E", ""}) {
    clibTextToMac(bad, a);
    EXPECT_EQ(0, memcmp(a, zero, 6)) << bad;
  }
  clibTextToMac(nullptr, a);
  EXPECT_EQ(0, memcmp(a, zero, 6));
  clibMacFromIPv4(a, 0x12, V4("1.2.3.4"));
  // The result is FF, the given byte 12, then the four address octets in order.
  EXPECT_STREQ(clibMacToText(a, out, sizeof(out)), "FF1201020304");
  clibRandomMac(a);
  clibRandomMac(b);
  EXPECT_EQ(a[0], 0xFF);
  EXPECT_EQ(a[1], 0xE0);
  // The first two bytes are fixed at FF and E0, so the difference has to come from the last four.
  EXPECT_NE(0, memcmp(a, b, 6));
}
