/*
 * Parses small XML configurations and checks what the loader makes of them. Clusters with their
 * hosts go into a CTAClusterList, while the log, certificate, group and route settings come back
 * in a CTAClusterXml. LoadClusters is the path the tests share for a first load; the reload test
 * then calls the loader directly for the clusters alone, on the same list. Besides the values
 * read, the tests pin down which elements are skipped and which defaults apply.
 */
#include "zediv/CTAClusterLoader.h"

#include "docs/CXML.h"
#include "zediv/CTAClusterList.h"
#include "zediv/EngineConfig.h"

#include <gtest/gtest.h>

#include <string>

using qor::zediv::CTACluster;
using qor::zediv::CTAClusterList;
using qor::zediv::CTAClusterLoader;
using qor::zediv::CTAClusterXml;
using qor::zediv::CTAGroupEntry;
using qor::zediv::CTAHost;
using qor::zediv::EngineConfig;

namespace {

// Holds both results of a load for the length of a test, so that pointers to clusters in the list
// stay usable while the settings are checked.
struct Loaded {
  CTAClusterList clusters;
  CTAClusterXml config;
};

// Fills its argument instead of returning it, because a fatal assertion is allowed only in a
// function that returns void. The folders are the bases for relative paths.
void LoadClusters(const std::string& text, Loaded& out, const std::string& home = "/app-home/",
                  const std::string& logs = "") {
  CXML xml;
  ASSERT_TRUE(xml.ParseBuffer(text.c_str(), static_cast<int>(text.size()), XMLCP_GBK));
  // The engine node is looked up first, so DUZodava may be the root itself or, as in the sample,
  // lie below another element.
  out.config = CTAClusterLoader::Load(xml, EngineConfig::FindEngineNode(xml), out.clusters, home, logs);
}

// Entries that count are mixed with entries that do not: a note, a cluster and a host without an
// ID, and second uses of cluster 300 and host 1. What remains is cluster 300 with hosts 1 and 2,
// and cluster 301 with host 9.
const char kSample[] = R"(<Root><DUZodava>
  <ClusterGroup>
    <Note/>
    <Cluster ID="300" Name="first" DefHost="2" Balance="yes" SSLBalance="no" OnlyMathYYS="YES" OnlyMatchYYS="no"
             MathYYSWeight="5" MatchYYSWeight="35" SiteFlags="0x81" SiteMoreFlags="7">
      <Host ID="1" Name="a" Addr="10.0.0.1" Port="7708" WeightFactor="0x1E3250" CN="2" YYS="dx" UseIPV6="TRUE"
            AddrIPV6="::1" PKIType="3" SiteFlags="99"/>
      <Host ID="1" Name="duplicate"/>
      <Host Name="no id"/>
      <Other ID="2" Addr="b.example" Port="70000"/>
    </Cluster>
    <Cluster ID="300" Name="second of the same ID"/>
    <Cluster Name="no id"/>
    <Other ID="301"><Host ID="9"/></Other>
  </ClusterGroup>
</DUZodava></Root>)";

TEST(CTAClusterLoader, ReadsClustersAndHostsKeepingTheFirstOfEachId) {
  Loaded l;
  LoadClusters(kSample, l);
  ASSERT_EQ(l.clusters.Count(), 2u);
  CTACluster* pCluster = l.clusters.FindCluster(300);
  ASSERT_NE(pCluster, nullptr);
  EXPECT_EQ(pCluster->Name, "first");
  EXPECT_EQ(pCluster->DefHost, 2);
  // Lower-case "yes" is enough for this flag, unlike WeakAlgoRirm in the group entries.
  EXPECT_TRUE(pCluster->Balance);
  EXPECT_FALSE(pCluster->SSLBalance);
  EXPECT_FALSE(pCluster->OnlyMatchYYS);  // the second spelling wins
  EXPECT_EQ(pCluster->MatchYYSWeight, 35);
  ASSERT_EQ(pCluster->Hosts().size(), 2u);
  const CTAHost& a = pCluster->Hosts()[0];
  EXPECT_EQ(a.Name, "a");
  EXPECT_EQ(a.Addr, "10.0.0.1");
  EXPECT_EQ(a.Port, 7708);
  // The attribute is written in hexadecimal with a 0x prefix and must be read as such.
  EXPECT_EQ(a.WeightFactor, 0x1E3250);
  EXPECT_EQ(a.CN, 2);
  EXPECT_EQ(a.YYS, "dx");
  EXPECT_TRUE(a.UseIPV6);
  EXPECT_EQ(a.AddrIPV6, "::1");
  EXPECT_EQ(a.PKIType, 3);
  const CTAHost& b = pCluster->Hosts()[1];
  EXPECT_EQ(b.ID, 2);
  // Only the lower 16 bits of the port are kept: 70000 - 65536 = 4464.
  EXPECT_EQ(b.Port, 70000 & 0xFFFF);
  // The second host names neither CN nor PKIType, so this line and the next show the defaults.
  EXPECT_EQ(b.CN, 1);
  EXPECT_EQ(b.PKIType, CTAHost::kNoPKIType);
  // Site flags come from the cluster element only, into every host.
  for (const CTAHost& host : pCluster->Hosts()) {
    // The first host has SiteFlags 99 of its own, which must not win over the 0x81 of its cluster.
    EXPECT_EQ(host.SiteFlags, 0x81u);
    EXPECT_EQ(host.SiteMoreFlags, 7u);
  }
  // A later sibling element of another name is a cluster as well.
  ASSERT_NE(l.clusters.FindClusterHost(301, 9), nullptr);
  EXPECT_EQ(l.clusters.FindClusterHost(300, 3), nullptr);
}

TEST(CTAClusterLoader, AReloadReplacesAClusterWhoseIdExists) {
  Loaded l;
  LoadClusters(kSample, l);
  // Kept across the reload to show that the old object is neither freed nor emptied.
  CTACluster* pOld = l.clusters.FindCluster(300);
  CXML xml;
  const std::string text = R"(<DUZodava><ClusterGroup><Cluster ID="300" Name="new"/></ClusterGroup></DUZodava>)";
  ASSERT_TRUE(xml.ParseBuffer(text.c_str(), static_cast<int>(text.size()), XMLCP_GBK));
  // With true as the last argument a known ID is replaced, whereas within one first load the
  // earlier cluster stays.
  CTAClusterLoader::LoadClusters(xml, EngineConfig::FindEngineNode(xml), l.clusters, true);
  // The old cluster gives up its number, so a search for 300 can find only the new one.
  EXPECT_EQ(pOld->ID, -1);  // still there for clients bound to it
  EXPECT_EQ(pOld->Hosts().size(), 2u);
  ASSERT_NE(l.clusters.FindCluster(300), nullptr);
  EXPECT_EQ(l.clusters.FindCluster(300)->Name, "new");
  // The old cluster is passed over because its ID is now -1, and 301 was in the list before the
  // new 300.
  EXPECT_EQ(l.clusters.DefaultCluster()->ID, 301);
}

TEST(CTAClusterLoader, LogCertificatesKeyPathAndCheckInterval) {
  Loaded l;
  LoadClusters(R"(<DUZodava>
    <Log On="1" Level="5" Flush="YES" MaxSize="4096" Path="engine.log"/>
    <CertRoot><Root Path="certs/"/><Root Name="no path"/><Root Path="more/" Name="root.pfx"/></CertRoot>
    <LocalKey Path="keys/here"/>
    <Channel CheckConnect="3"/>
    <GUID Path="/var/ids"/>
  </DUZodava>)",
               l, "/app-home/", "/app-logs/");
  EXPECT_TRUE(l.config.log.bOn);
  EXPECT_EQ(l.config.log.nLevel, 5u);
  EXPECT_TRUE(l.config.log.bFlush);
  EXPECT_EQ(l.config.log.nMaxSize, 4096);
  // The log path is joined to the log folder, not to the home folder.
  EXPECT_EQ(l.config.log.strPath, "/app-logs/engine.log");
  // The root without a path is dropped, which leaves two of three. Without a name only the folder
  // is filled; with one, the full file path is.
  ASSERT_EQ(l.config.roots.size(), 2u);
  EXPECT_EQ(l.config.roots[0].strFolder, "/app-home/certs/");
  EXPECT_EQ(l.config.roots[0].strFile, "");
  EXPECT_EQ(l.config.roots[1].strFile, "/app-home/more/root.pfx");
  // The key path is taken as written, without the home folder in front.
  EXPECT_EQ(l.config.strLocalKeyPath, "keys/here");
  EXPECT_EQ(l.config.nCheckConnect, 3u);
  EXPECT_EQ(l.config.strGuidPath, "/var/ids");
}

TEST(CTAClusterLoader, DefaultsAndALogThatIsOff) {
  Loaded l;
  LoadClusters(R"(<DUZodava><Log On="0" Level="5" Path="x.log" Flush="YES"/></DUZodava>)", l, "/app-home/");
  EXPECT_FALSE(l.config.log.bOn);
  // With On="0" the other attributes of the element are not used: the level stays 3 although 5 is
  // given, and the path stays empty.
  EXPECT_EQ(l.config.log.nLevel, 3u);
  EXPECT_FALSE(l.config.log.bFlush);
  EXPECT_EQ(l.config.log.strPath, "");
  EXPECT_EQ(l.config.strLocalKeyPath, "Sorvanic/ZEDiv-10100010");
  EXPECT_EQ(l.config.nCheckConnect, 10u);
  // Without a GUID element the home folder itself is used.
  EXPECT_EQ(l.config.strGuidPath, "/app-home/");
  EXPECT_TRUE(l.config.strRelationModule.empty());
  EXPECT_TRUE(l.config.groups.empty());
  EXPECT_TRUE(l.config.routes.All().empty());
  EXPECT_EQ(l.clusters.DefaultCluster(), nullptr);
}

TEST(CTAClusterLoader, GroupsWithoutPasswordsFromTheFile) {
  Loaded l;
  LoadClusters(R"(<DUZodava>
    <RPCGroup RelationModule="librel.so">
      <Host UniqueName="rpc" ClusterID="7" Device="dev" Username="svc" Password="secret" ServerID="12"
            Domain="d" FromExtern="1" Partition="2" MSFlag="3" BalanceMode="1" ClientVer="2.0.1"/>
      <Host ServerID="no name"/>
      <Host UniqueName="rpc" ServerID="99"/>
    </RPCGroup>
    <INetGroup>
      <Host UniqueName="rpc" ClientType="41"/>
      <Host UniqueName="mc" LoginID="login" AID="account" LoginPass="p1" PSWD="p2" WeakAlgoRirm="yes"
            BTYPE="1" ATYPE="2" SID="s" RYYB="r" LYYB="l"
            UID="0123456789012345678901234567890123456789012345678901234567890123456789"/>
    </INetGroup>
  </DUZodava>)",
               l);
  EXPECT_EQ(l.config.strRelationModule, "librel.so");
  // Entries need a UniqueName, and a name counts once across both groups: the "rpc" in the second
  // group is dropped just like the repeated one in the first. Two of the five hosts remain.
  ASSERT_EQ(l.config.groups.size(), 2u);
  const CTAGroupEntry& rpc = l.config.groups[0];
  EXPECT_EQ(rpc.kind, CTAGroupEntry::Kind::Rpc);
  EXPECT_EQ(rpc.UniqueName, "rpc");
  EXPECT_EQ(rpc.ClusterID, 7);
  // No ClientType is given for this entry, so 120 is the default of its kind; the entry of the
  // other kind below gets 40.
  EXPECT_EQ(rpc.ClientType, 120);
  // In this group the login ID comes from the Username attribute.
  EXPECT_EQ(rpc.LoginID, "svc");
  EXPECT_EQ(rpc.ServerID, 12u);
  EXPECT_EQ(rpc.Partition, 2);
  EXPECT_EQ(rpc.BalanceMode, 1);
  EXPECT_NE(rpc.ClientVer, 0u);
  const CTAGroupEntry& mc = l.config.groups[1];
  EXPECT_EQ(mc.kind, CTAGroupEntry::Kind::Inet);
  EXPECT_EQ(mc.ClientType, 40);
  EXPECT_EQ(mc.LoginID, "account");  // AID replaces LoginID
  EXPECT_FALSE(mc.WeakAlgoRirm);  // only the exact "YES"
  EXPECT_EQ(mc.OEMName, "qor");
  // The UID is longer than allowed and is cut to 63 characters, the same limit a client applies.
  EXPECT_EQ(mc.UID.size(), 63u);
  EXPECT_EQ(mc.SID, "s");
  // Default and parsed versions differ, so the text was read.
  EXPECT_NE(rpc.ClientVer, mc.ClientVer);
}

TEST(CTAClusterLoader, RoutesNeedCallAndCluster) {
  Loaded l;
  LoadClusters(R"(<DUZodava><JobOptionRIGroup>
    <Route Call="QORDFS.*" Cluster="dfs" ExpireTime="60"/>
    <Route Call="no cluster"/>
    <Route Cluster="no call"/>
    <Route Call="*" Cluster="any"/>
  </JobOptionRIGroup></DUZodava>)",
               l);
  const auto& routes = l.config.routes;
  // A route without a cluster or without a call is left out.
  ASSERT_EQ(routes.All().size(), 2u);
  // QORDFS.DownLoad fits both patterns and gets the one listed first. Plain QORDFS lacks the dot,
  // so it falls through to the star route, whose missing ExpireTime becomes 900.
  const struct {
    const char* call;
    const char* cluster;
    int expire;
  } cases[] = {{"QORDFS.DownLoad", "dfs", 60}, {"checkacc", "any", 900}, {"QORDFS", "any", 900}};
  for (const auto& c : cases) {
    const auto* pRoute = routes.Match(c.call);
    ASSERT_NE(pRoute, nullptr) << c.call;
    EXPECT_EQ(pRoute->Cluster, c.cluster) << c.call;
    EXPECT_EQ(pRoute->ExpireTime, c.expire) << c.call;
  }
}

}  // namespace
