/*
 * Checks the network helpers against made-up inputs instead of the machine's own setup: interface
 * lists come from a lambda, resolver configurations from files in a temporary directory, and host
 * lookups from a scripted resolver. Each test walks a table of cases and names the current one
 * with SCOPED_TRACE, so a failure tells which row broke.
 */
#include "session/NetworkHelpers.h"

#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

NetInterfaceAddress Entry(const char* lpszName, bool bUp, bool bLoopback, int nFamily, const char* lpszAddress) {
  return {lpszName, bUp, bLoopback, nFamily, lpszAddress};
}

NetworkSources WithInterfaces(const std::vector<NetInterfaceAddress>& entries) {
  NetworkSources sources;
  // The list is captured by copy, since the returned sources outlive the caller's temporary
  // vector.
  sources.listInterfaces = [entries] { return entries; };
  return sources;
}

TEST(NetworkHelpersTest, OnlyAGlobalIPv6AddressOnAnUpInterfaceCounts) {
  struct Case {
    const char* name;
    std::vector<NetInterfaceAddress> entries;
    bool bExpected;
  };
  // Link-local is the whole of fe80::/10, so its first ten bits decide: febf::1 is still inside,
  // which a plain comparison with "fe80" would miss. Unique local addresses such as fd00::5 are
  // expected to count. Where several entries are given, one that qualifies is enough.
  const Case cases[] = {
      {"none", {}, false},
      {"IPv4 only", {Entry("eth0", true, false, AF_INET, "192.0.2.4")}, false},
      {"link-local", {Entry("eth0", true, false, AF_INET6, "fe80::1")}, false},
      {"link-local, upper bound of fe80::/10", {Entry("eth0", true, false, AF_INET6, "febf::1")}, false},
      {"loopback address", {Entry("eth0", true, false, AF_INET6, "::1")}, false},
      {"loopback interface", {Entry("lo", true, true, AF_INET6, "2001:db8::1")}, false},
      {"interface down", {Entry("eth0", false, false, AF_INET6, "2001:db8::1")}, false},
      {"global on any name", {Entry("wlp2s0", true, false, AF_INET6, "2001:db8::1")}, true},
      {"unique local", {Entry("eth0", true, false, AF_INET6, "fd00::5")}, true},
      {"one good among others",
       {Entry("lo", true, true, AF_INET6, "::1"), Entry("eth0", true, false, AF_INET6, "fe80::2"),
        Entry("eth1", true, false, AF_INET6, "2001:db8::9")},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasIPv6Address(WithInterfaces(c.entries)), c.bExpected);
  }
}

TEST(NetworkHelpersTest, NameServersComeFromTheResolverConfiguration) {
  platform::test::TempDir dir("resolv");
  struct Case {
    const char* name;
    std::string strConf;
    std::string strUpstream;  // empty: no such file
    std::vector<std::string> servers;
    bool bIPv6Dns;  // with a global IPv6 address on the machine
  };
  const Case cases[] = {
      {"IPv4 servers",
       "# comment\nnameserver 192.0.2.53\nsearch example\nnameserver 198.51.100.1\n",
       "",
       {"192.0.2.53", "198.51.100.1"},
       false},
      {"an IPv6 server", "nameserver 2001:db8::53\n", "", {"2001:db8::53"}, true},
      {"scoped IPv6 server", "nameserver fe80::1%eth0\n", "", {"fe80::1"}, true},
      {"stub resolver: the upstream list",
       "nameserver 127.0.0.53\noptions edns0\n",
       "nameserver 2001:db8::53\n",
       {"2001:db8::53"},
       true},
      {"stub resolver without an upstream list", "nameserver 127.0.0.53\n", "", {"127.0.0.53"}, false},
      {"stub among others is kept",
       "nameserver 127.0.0.53\nnameserver 192.0.2.1\n",
       "nameserver 2001:db8::53\n",
       {"127.0.0.53", "192.0.2.1"},
       false},
      {"missing file", "", "", {}, false},
      {"words that are no address", "nameserver\nnameserver not-an-address\n", "", {"not-an-address"}, false},
  };
  int nRound = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round has a global IPv6 address, so the expected IsIPv6DNS result depends on the name
    // servers alone.
    NetworkSources sources = WithInterfaces({Entry("eth0", true, false, AF_INET6, "2001:db8::7")});
    // A fresh pair of names for each round, such as resolv0 and upstream0, keeps a file written by
    // one case from being read by the next.
    sources.strResolvConf = (dir / ("resolv" + std::to_string(nRound))).string();
    sources.strUpstreamResolvConf = (dir / ("upstream" + std::to_string(nRound))).string();
    ++nRound;
    // An empty text writes no file at all, which is how the "missing file" case and the cases
    // without an upstream list come about.
    if (!c.strConf.empty()) {
      ASSERT_TRUE(platform::test::writeFile(sources.strResolvConf, c.strConf));
    }
    if (!c.strUpstream.empty()) {
      ASSERT_TRUE(platform::test::writeFile(sources.strUpstreamResolvConf, c.strUpstream));
    }
    EXPECT_EQ(ReadNameServers(sources), c.servers);
    EXPECT_EQ(IsIPv6DNS(sources), c.bIPv6Dns);
  }
  // An IPv6 server without a global IPv6 address of our own is no IPv6 network.
  NetworkSources sources = WithInterfaces({Entry("eth0", true, false, AF_INET, "192.0.2.4")});
  sources.strResolvConf = (dir / "v6only").string();
  ASSERT_TRUE(platform::test::writeFile(sources.strResolvConf, "nameserver 2001:db8::53\n"));
  EXPECT_FALSE(IsIPv6DNS(sources));
}

sockaddr_storage V4(const char* lpszText) {
  // Zeroed first, so the port and the other fields left unset have a defined value; the family
  // tells the reader which address structure the storage holds.
  sockaddr_storage storage{};
  auto* pAddr = reinterpret_cast<sockaddr_in*>(&storage);
  pAddr->sin_family = AF_INET;
  inet_pton(AF_INET, lpszText, &pAddr->sin_addr);
  return storage;
}

sockaddr_storage V6(const char* lpszText) {
  sockaddr_storage storage{};
  auto* pAddr = reinterpret_cast<sockaddr_in6*>(&storage);
  pAddr->sin6_family = AF_INET6;
  inet_pton(AF_INET6, lpszText, &pAddr->sin6_addr);
  return storage;
}

TEST(NetworkHelpersTest, ResolveHostTextAnswersTheFirstAddressThatFits) {
  struct Case {
    const char* name;
    int nError;
    std::vector<sockaddr_storage> addresses;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"IPv4", 0, {V4("192.0.2.10"), V6("2001:db8::1")}, "192.0.2.10"},
      {"synthesised IPv6", 0, {V6("64:ff9b::c000:20a")}, "64:ff9b::c000:20a"},
      {"31 characters fit", 0, {V6("2001:db8:aaa:bbbb:cccc:dddd:e:f")}, "2001:db8:aaa:bbbb:cccc:dddd:e:f"},
      {"32 characters do not", 0, {V6("2001:db8:aaaa:bbbb:cccc:dddd:e:f")}, std::nullopt},
      {"resolver failure", EAI_NONAME, {}, std::nullopt},
      {"no address", 0, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkSources sources;
    addrinfo seen{};
    std::string strHost;
    // Records the host and hints for the checks below, then plays back the case's addresses and
    // error code. Those checks run for every row, so the resolver has to be called even where no
    // address is expected.
    sources.resolve = [&](const char* lpszHost, const addrinfo& hints, std::vector<sockaddr_storage>* pOut) {
      strHost = lpszHost;
      seen = hints;
      *pOut = c.addresses;
      return c.nError;
    };
    EXPECT_EQ(ResolveHostText("quote.example", sources), c.expected);
    EXPECT_EQ(strHost, "quote.example");
    EXPECT_EQ(seen.ai_flags, AI_V4MAPPED | AI_ADDRCONFIG);
    EXPECT_EQ(seen.ai_family, AF_UNSPEC);
    EXPECT_EQ(seen.ai_socktype, SOCK_STREAM);
  }
  EXPECT_EQ(ResolveHostText(nullptr, NetworkSources::System()), std::nullopt);
}

}  // namespace
