/*
 * Checks what a CTcCliModel works out when it is built and what it then keeps for its callers.
 * Each test builds its own model on a TcTestHome, a private folder tree that stands for the host,
 * so paths, adapters, identifiers and the version file come from known input. The later tests
 * drive the built model: proxy settings and their wiping, server groups with their sites and
 * filter, serial numbers, hooks, logging and signature checks. Callbacks report back through a
 * pointer in their user value or through g_seen, which has to be set before the model logs. The
 * last test covers the item name table, which needs no model.
 */
#include "tcapi/CTcCliModel.h"

#include "clib/CProfileAccess.h"
#include "docs/CXML.h"
#include "tcapi/CTcClient.h"
#include "tcapi/TcGroupSites.h"
#include "tcapi/TcItemNames.h"
#include "TcRootKey.h"
#include "TcTestHome.h"

#include "testsupport/WipeLog.h"
#include "zediv/tests/HostEntries.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

using platform::test::WipeLog;
using qor::zediv::HostInterfaceEntry;

namespace {

// lpszWork is handed on as it is, because null and an empty string mean different things: null
// keeps storages in memory, empty turns the file cache on. The entries stand for the host's
// network interfaces and are empty unless a test gives some.
std::unique_ptr<CTcCliModel> MakeModel(const TcTestHome& home, LPCSTR lpszWork,
                                       std::vector<HostInterfaceEntry> entries = {}) {
  return std::make_unique<CTcCliModel>(nullptr, lpszWork, nullptr, nullptr, 0, 14, 1, home.Host(std::move(entries)));
}

using zedivtest::Address;
using zedivtest::Link;

// Gives the permission bits alone, without the file type. A file that cannot be read by stat gives
// 0, so a comparison with 0600 fails for a missing file too.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace

// The work path still names the program folder, but the cache path stays empty and no folder is
// made. The organisation and user texts, null here as well, take their default.
TEST(CTcCliModel, NullWorkPathKeepsStoragesInMemory) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  EXPECT_EQ(model->m_bFileCache, 0);
  EXPECT_STREQ(model->GetCachePath(), "");
  EXPECT_EQ(model->GetWorkPath(), home.ModuleDir());
  EXPECT_FALSE(std::filesystem::exists(home.ModuleDir() + "TcLib_Cache"));
  EXPECT_STREQ(model->m_szUorg, "VoVava");
  EXPECT_STREQ(model->m_szUID, "VoVava");
}

TEST(CTcCliModel, EmptyWorkPathCachesBelowTheProgramFolder) {
  TcTestHome home;
  auto model = MakeModel(home, "");
  EXPECT_EQ(model->m_bFileCache, 1);
  EXPECT_EQ(model->GetCachePath(), home.ModuleDir() + "TcLib_Cache/");
  EXPECT_TRUE(std::filesystem::is_directory(home.ModuleDir() + "TcLib_Cache"));
}

// Both the home and the work argument are relative here. Each is put below the program folder and
// ends in a slash, and the cache folder is added below the work path.
TEST(CTcCliModel, RelativeWorkPathIsTakenFromTheProgramFolder) {
  TcTestHome home;
  auto model = std::make_unique<CTcCliModel>("certs", "work", "org", "uid", 0, 14, 1, home.Host());
  EXPECT_EQ(model->GetHomePath(), home.ModuleDir() + "certs/");
  EXPECT_EQ(model->GetCachePath(), home.ModuleDir() + "work/TcLib_Cache/");
  EXPECT_STREQ(model->m_szUorg, "org");
  EXPECT_EQ(model->m_wClientType, 14);
  EXPECT_EQ(model->m_byClientFlag, 1);
}

TEST(CTcCliModel, AdapterListsFromTheHostTree) {
  TcTestHome home;
  home.Interface("lo", "772");
  home.Interface("eth0", "1");
  home.Interface("wlan0", "1");
  // wlan0 has the same type number as eth0; the wireless folder below it is what tells the two
  // apart. In the same way br0 is known as virtual by its entry under devices/virtual/net.
  home.Write("sys/class/net/wlan0/wireless/x", "");
  home.Interface("tun0", "65534");
  home.Interface("myVPN", "1");
  home.Interface("br0", "1");
  home.Write("sys/devices/virtual/net/br0/x", "");
  // The number given to Link comes back as the last byte of the address, so 02, 03 and 04 in the
  // list are eth0, wlan0 and tun0. The star marks tun0, the one that is neither Ethernet nor
  // wireless. The three lists keep the same order: wlan0 has no IPv4 address, which leaves the two
  // commas side by side, and tun0 has no IPv6 address, which leaves a comma at the end.
  auto model = MakeModel(home, nullptr,
                         {Link("lo", 1), Address("lo", "127.0.0.1"), Link("eth0", 2), Address("eth0", "10.0.0.2"),
                          Address("eth0", "fe80::2"), Link("wlan0", 3), Address("wlan0", "fe80::3"), Link("tun0", 4),
                          Address("tun0", "10.8.0.4"), Link("myVPN", 5), Address("myVPN", "10.9.0.5"), Link("br0", 6),
                          Address("br0", "172.17.0.1")});
  // Loopback, the VPN and the virtual bridge are left out; tun0 is neither Ethernet nor
  // wireless. An adapter without an address still takes its place after the comma.
  EXPECT_STREQ(model->m_szMacList, "001A2B3C4D02,001A2B3C4D03,001A2B3C4D04*");
  EXPECT_STREQ(model->m_szIPv4List, "10.0.0.2,,10.8.0.4");
  EXPECT_STREQ(model->m_szIPv6List, "fe80::2,fe80::3,");
  EXPECT_STREQ(model->m_szMemory, "2048M");
}

// An address takes 12 characters and a comma, so 40 adapters would need 40 * 13 - 1 = 519. The
// list ends at 259, which is exactly twenty addresses and nineteen commas: 240 + 19.
TEST(CTcCliModel, AdapterListStopsAtItsSize) {
  TcTestHome home;
  std::vector<HostInterfaceEntry> entries;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "eth" + std::to_string(i);
    home.Interface(name, "1");
    entries.push_back(Link(name, static_cast<BYTE>(i)));
  }
  auto model = MakeModel(home, nullptr, entries);
  EXPECT_EQ(std::strlen(model->m_szMacList), 259u);
}

TEST(CTcCliModel, VersionIsRecordedInTheLocalMachineFile) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  const std::string file = home.HomeDir() + "Sorvanic-TcLib-5.12.lm.ini";
  EXPECT_EQ(std::string(model->GetRegistry().GetProfileFileName()), file);
  char szValue[32] = {};
  // The default is empty, so a missing file, section or key leaves szValue empty and the
  // comparison fails.
  GetPrivateProfileString("Version", "Version", "", szValue, sizeof(szValue), file.c_str());
  EXPECT_STREQ(szValue, "5.12");
  // The same file keeps the Skep key pairs: readable by its owner only.
  EXPECT_EQ(ModeOf(file), 0600u);
}

TEST(CTcCliModel, ClientVersionTexts) {
  // The first two parts form the version as one decimal number and the third is the build: 6.05.7
  // gives 6.05 and 7. The model is shared by all cases, so the empty text at the end also shows
  // that the 7.15 and 3 of the case before it are reset to zero.
  struct Case {
    const char* text;
    float version;
    WORD build;
  } cases[] = {{"5.1", 5.1f, 0}, {"5.12", 5.12f, 0}, {"6.05.7", 6.05f, 7}, {"7.15.3", 7.15f, 3}, {"", 0.f, 0}};
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  for (const Case& c : cases) {
    model->SetClientVersion(9, c.text);
    // The version is a float, so it is compared within a small distance and not for equality.
    EXPECT_NEAR(model->m_fClientVer, c.version, 1e-5) << c.text;
    EXPECT_EQ(model->m_wClientBuild, c.build) << c.text;
    EXPECT_EQ(model->m_wClientType, 9);
  }
}

TEST(CTcCliModel, MachineIdentifiersAreRandomPrivateAndStable) {
  TcTestHome home;
  // The texts are copied out because the first model is destroyed at the end of the block. The
  // second model can then match them only by what the first one left in the home folder.
  std::string ids[3];
  {
    auto model = MakeModel(home, nullptr);
    ids[0] = model->m_szMachineId1;
    ids[1] = model->m_szMachineId2;
    ids[2] = model->m_szMachineId3;
    EXPECT_STREQ(model->GetProviderText(), model->m_szMachineId2);
  }
  EXPECT_EQ(ids[0].size(), 36u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Root())) {
    if (entry.path().extension() == ".id") {
      EXPECT_EQ(ModeOf(entry.path().string()), 0600u) << entry.path();
    }
  }
  auto again = MakeModel(home, nullptr);
  EXPECT_EQ(ids[0], again->m_szMachineId1);
  EXPECT_EQ(ids[1], again->m_szMachineId2);
  EXPECT_EQ(ids[2], again->m_szMachineId3);
}

// The server name keeps 63 of its 100 characters, which leaves room for the terminator in a field
// of 64. Setting the tunnel proxy does not clear the ordinary one; GetProxyInUse just prefers the
// tunnel.
TEST(CTcCliModel, ProxyFieldsAreCutAndTheTunnelWins) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  EXPECT_EQ(model->GetProxyInUse(), "");
  const std::string longServer(100, 's');
  model->SetProxy(1, longServer.c_str(), 8080, 1, "user", "pass", "dom", 1, "");
  EXPECT_EQ(std::strlen(model->m_szProxyServer), 63u);
  EXPECT_EQ(model->GetProxyInUse(), std::string(63, 's'));
  model->SetTunnelProxy(2, "tunnel", 443);
  EXPECT_EQ(model->GetProxyInUse(), "tunnel");
}

TEST(CTcCliModel, ProxyPasswordAndItsCopiesAreWiped) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  // Only the address is kept, to be compared with the ranges in the wipe log. It is not read
  // through, so it can still be used after the model is gone.
  const void* held = model->m_szProxyPassword->data();
  model->SetProxy(1, "proxy", 8080, 1, "user", "a-long-password", "", 0, "");
  {
    // This log lives for the second SetProxy alone, so a wipe made by the first call or at
    // destruction cannot satisfy the check.
    WipeLog log;
    model->SetProxy(1, "proxy", 8080, 1, "user", "pw", "", 0, "");
    EXPECT_TRUE(log.covers(held, 32)) << "the old password goes before the new one is written";
  }
  // The array is zero after its first two characters. Comparing all 32 bytes shows a leftover tail
  // of the longer password, which a string comparison would miss because it stops at the first
  // zero.
  const std::array<char, 32> expected{'p', 'w'};
  EXPECT_EQ(model->m_szProxyPassword.get(), expected) << "nothing of the longer password is left";

  WipeLog log;
  // The address is taken inside the block and checked after it, since the wipe happens when
  // settings is destroyed. The same log stays open for model.reset(), which has to wipe the
  // model's own field.
  const void* copy = nullptr;
  {
    const platform::Secret<TC_PROXY_SETTINGS> settings = TcProxySettingsOf(*model);
    EXPECT_STREQ(settings->szProxyPassword, "pw");
    copy = &settings.get();
  }
  EXPECT_TRUE(log.covers(copy, sizeof(TC_PROXY_SETTINGS))) << "the settings a site finder takes";
  model.reset();
  EXPECT_TRUE(log.covers(held, 32)) << "the model's own when it goes";
}

TEST(CTcCliModel, GroupsAndSites) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  // A group number can be added once, and a site needs an existing group and an id that is new
  // within it. Hence group 8 and the second site 1 are refused.
  EXPECT_TRUE(model->AddServerGroup(7, "main", 3, nullptr, 0, 0));
  EXPECT_FALSE(model->AddServerGroup(7, "again", 0, nullptr, 0, 0));
  EXPECT_FALSE(model->AddGroupSite(8, 1, "a", "10.0.0.1", 7000, 0, 0, 0, 0, 0));
  EXPECT_TRUE(model->AddGroupSite(7, 1, "a", "10.0.0.1", 7000, 11, 12, 0, 13, 14));
  EXPECT_TRUE(model->AddGroupSite(7, 2, "b", "10.0.0.2", 7001, 0, 0, 3, 0, 0));
  EXPECT_FALSE(model->AddGroupSite(7, 1, "dup", "10.0.0.9", 1, 0, 0, 0, 0, 0));

  TC_GROUP group;
  std::vector<TC_SITE> sites;
  ASSERT_TRUE(model->GetGroup(7, &group, &sites));
  EXPECT_STREQ(group.szName, "main");
  // A new group has tag -1, while GetGroupTag answers 0 for an unknown group, so a caller can tell
  // an untouched group from a missing one.
  EXPECT_EQ(group.nTag, -1);
  EXPECT_EQ(group.nBestSite, -1);
  EXPECT_EQ(group.nAccessMode, 1);
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_STREQ(sites[0].szAddress, "10.0.0.1");
  EXPECT_EQ(sites[0].u64Data2, 14u);
  EXPECT_STREQ(sites[1].szName, "b");

  EXPECT_EQ(model->GetGroupTag(7), -1);
  EXPECT_TRUE(model->SetGroupTag(7, 42));
  EXPECT_EQ(model->GetGroupTag(7), 42);
  EXPECT_EQ(model->GetGroupTag(99), 0);
  EXPECT_FALSE(model->SetGroupTag(99, 1));

  // The clock counts milliseconds and the group stores seconds: 1700000000123 becomes 1700000000.
  model->SetClock([] { return INT64{1700000000123}; });
  EXPECT_TRUE(model->SetBestSite(7, 2));
  ASSERT_TRUE(model->GetGroup(7, &group, nullptr));
  EXPECT_EQ(group.nBestSite, 2);
  EXPECT_EQ(group.tBestSite, 1700000000);

  CLIB_CONN_OPT opt;
  clibInitConnOpt(&opt);
  opt.nValue2 = 55;
  EXPECT_TRUE(model->SetGroupConnOption(7, 4, opt));
  CLIB_CONN_OPT back{};
  ASSERT_TRUE(model->GetGroupConnOption(7, &back));
  const int nValue2 = back.nValue2;  // packed record: no reference to its fields
  EXPECT_EQ(nValue2, 55);
  EXPECT_FALSE(model->GetGroupConnOption(8, &back));

  EXPECT_EQ(model->GetGroupSiteCount(7), 2);
  char szHost[64];
  WORD wPort = 0;
  // The second argument here is a position counted from zero, so 1 finds site 2 and 2 is past the
  // end. RemoveGroupSite further down takes the site id instead, and its 1 removes site 1.
  EXPECT_TRUE(model->GetGroupSite(7, 1, szHost, sizeof(szHost), &wPort));
  EXPECT_STREQ(szHost, "10.0.0.2");
  EXPECT_EQ(wPort, 7001);
  EXPECT_FALSE(model->GetGroupSite(7, 2, szHost, sizeof(szHost), &wPort));

  EXPECT_TRUE(model->RemoveGroupSite(7, 1));
  EXPECT_FALSE(model->RemoveGroupSite(7, 1));
  // Emptied first, so that the count of 1 below does not depend on whether GetGroup replaces the
  // list or adds to it. GetGroup also takes null for either result that is not wanted.
  sites.clear();
  ASSERT_TRUE(model->GetGroup(7, nullptr, &sites));
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0].dwSiteId, 2u);
  EXPECT_TRUE(model->RemoveServerGroup(7));
  EXPECT_FALSE(model->RemoveServerGroup(7));
  EXPECT_FALSE(model->GetGroup(7, &group, &sites));
}

TEST(CTcCliModel, AccessModeFallsBackThroughSiteGroupAndModel) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  // Zero means not set. The first value other than zero wins, in the order site, group, model, and
  // the model starts with 2.
  EXPECT_EQ(model->ResolveAccessMode(3, 4), 3);
  EXPECT_EQ(model->ResolveAccessMode(0, 4), 4);
  EXPECT_EQ(model->ResolveAccessMode(0, 0), 2);
  model->m_nDefaultAccessMode = 5;
  EXPECT_EQ(model->ResolveAccessMode(0, 0), 5);
}

namespace {

// Reaches the filter as the group's user value, so it has to outlive the calls to GetGroupSites.
// The names are copied one by one because an offer holds just a pointer to its name.
struct FilterLog {
  std::vector<TC_SITE_FILTER_REC> offers;
  std::vector<std::string> names;
  void* caller = nullptr;
  bool acceptOdd = false;
};

BOOL RecordingFilter(CTcCliModel* pModel, void* pCaller, const TC_SITE_FILTER_REC* pSite, UINT64 u64User,
                     UINT64 u64Extra) {
  auto* log = reinterpret_cast<FilterLog*>(u64User);
  EXPECT_EQ(u64Extra, 99u);
  log->offers.push_back(*pSite);
  log->names.push_back(pSite->lpszName);
  log->caller = pCaller;
  // The filter may call the model: no group lock is held while it runs.
  EXPECT_EQ(pModel->GetGroupTag(pSite->dwGroupId), -1);
  // Returning FALSE leaves a site out. With acceptOdd set, sites 1 and 3 of the four pass.
  return log->acceptOdd && (pSite->dwSiteId % 2) == 1;
}

}  // namespace

TEST(CTcCliModel, SiteFilterSeesEverySiteOutsideTheLock) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  FilterLog log;
  ASSERT_TRUE(model->AddServerGroup(3, "filtered", 9, RecordingFilter, reinterpret_cast<UINT64>(&log), 99));
  for (DWORD id = 1; id <= 4; ++id) {
    ASSERT_TRUE(model->AddGroupSite(3, id, ("s" + std::to_string(id)).c_str(), "h", 1, id, 0, 0, 0, 0));
  }
  std::vector<TC_SITE> sites(1);  // replaced, not appended to
  // Only the address of this variable matters: the model passes it through to the filter
  // unchanged.
  int caller = 0;
  // The result tells whether the group exists, not whether a site was left over. Here it is TRUE
  // with an empty list; for the unknown group 4 it is FALSE.
  EXPECT_TRUE(model->GetGroupSites(&caller, 3, nullptr, &sites));
  EXPECT_TRUE(sites.empty());
  ASSERT_EQ(log.offers.size(), 4u);
  EXPECT_EQ(log.caller, &caller);
  EXPECT_EQ(log.offers[2].cbSize, 72u);
  EXPECT_EQ(log.offers[2].bGroupFlag, 9);
  EXPECT_EQ(log.offers[2].dwValue1, 3u);
  EXPECT_EQ(log.names[2], "s3");

  log.acceptOdd = true;
  EXPECT_TRUE(model->GetGroupSites(&caller, 3, nullptr, &sites));
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0].dwSiteId, 1u);
  EXPECT_EQ(sites[1].dwSiteId, 3u);
  EXPECT_FALSE(model->GetGroupSites(&caller, 4, nullptr, &sites));
}

TEST(CTcCliModel, SerialNumbersSkipZero) {
  // Starts two below the wrap. The first step gives 0xFFFFFFFF, the next would give 0 and moves on
  // to 1, so 0 is never handed out as a serial number.
  std::atomic<DWORD> counter{0xFFFFFFFEu};
  EXPECT_EQ(CTcCliModel::NextSerial(counter), 0xFFFFFFFFu);
  EXPECT_EQ(CTcCliModel::NextSerial(counter), 1u);
  EXPECT_EQ(CTcCliModel::NextSerial(counter), 2u);
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  EXPECT_EQ(model->NextJobSerial(), 1u);
  // Jobs and calls count separately, so the first call is 1 although a job has already taken 1.
  EXPECT_EQ(model->NextCallSerial(), 1u);
  EXPECT_EQ(model->NextJobSerial(), 2u);
}

namespace {

struct Seen {
  std::vector<int> events;
  std::string text;
  DWORD user = 0;
};

// Adding 100 shows which event arrived and keeps the answer apart from 0, which RaiseJobHook gives
// when the hook is not called.
INT_PTR CountingHook(CTcCliModel*, void*, int nEvent, DWORD, INT_PTR, INT_PTR) { return nEvent + 100; }

// LogSink gets just a DWORD as its user value, too narrow for a 64-bit pointer, so the place to
// write to is held here. It must be set before a sink call, which writes through it unchecked.
Seen* g_seen = nullptr;

void LogSink(CTcCliModel*, void*, void*, DWORD dwUser, LPCSTR lpszText) {
  g_seen->text = lpszText;
  g_seen->user = dwUser;
}

}  // namespace

TEST(CTcCliModel, JobHookEventsFourToSixNeedTheirSwitches) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  EXPECT_EQ(model->RaiseJobHook(nullptr, 1, 0, 0), 0);  // no hook set
  // Event 1 needs the hook alone. Event 4 also needs m_bJobHook4, and events 5 and 6 share
  // m_bJobHook56.
  model->SetJobHook(CountingHook, 5);
  EXPECT_EQ(model->RaiseJobHook(nullptr, 1, 0, 0), 101);
  EXPECT_EQ(model->RaiseJobHook(nullptr, 4, 0, 0), 0);
  EXPECT_EQ(model->RaiseJobHook(nullptr, 5, 0, 0), 0);
  model->m_bJobHook4 = 1;
  model->m_bJobHook56 = 1;
  EXPECT_EQ(model->RaiseJobHook(nullptr, 4, 0, 0), 104);
  EXPECT_EQ(model->RaiseJobHook(nullptr, 6, 0, 0), 106);
}

TEST(CTcCliModel, LogLinesAreCutToTheirBuffer) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  Seen seen;
  g_seen = &seen;
  // Without a callback the line goes nowhere; the text is still empty after this call.
  model->Log(nullptr, nullptr, "%s", "unseen");
  EXPECT_TRUE(seen.text.empty());
  model->SetLogCallback(LogSink, 77);
  const std::string longText(20000, 'x');
  // The finished line would have 2 + 20000 characters. It is cut to 10239, and the start, with the
  // number, is what stays.
  model->Log(nullptr, nullptr, "%d:%s", 5, longText.c_str());
  EXPECT_EQ(seen.text.size(), 10239u);
  EXPECT_EQ(seen.text.substr(0, 3), "5:x");
  EXPECT_EQ(seen.user, 77u);
  // seen is a local variable, so the global must not keep pointing to it after the test.
  g_seen = nullptr;
}

TEST(CTcCliModel, LanguageSetsTheLocalCodePage) {
  // The model is reused, so each call has to replace the code page of the one before. Language 0
  // gets the same page as 2052.
  struct Case {
    int lang;
    UINT codePage;
  } cases[] = {{1033, 1252}, {1028, 950}, {2052, 936}, {0, 936}};
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  for (const Case& c : cases) {
    model->SetLanguage(c.lang);
    EXPECT_EQ(model->m_nTerminalCodePage, c.codePage) << c.lang;
  }
}

TEST(CTcCliModel, ServerSignatureUnderTheNumberedOrTheNamedRoot) {
  TcTestHome home;
  auto model = MakeModel(home, nullptr);
  const TcRootKey numbered, named, stranger;
  model->KeyStore().AppendRootCert("21", 0, 7, numbered.pub.data());
  model->KeyStore().AppendRootCert("OEMTAG", 0, 7, named.pub.data());
  // Even where the store would let unsigned data through, a server asked to sign must.
  model->KeyStore().m_bAllowUnsigned = TRUE;
  const std::string keyData = "server key data";
  // Both roots are tried: the one under the number, then the one under the name. 22 has no root of
  // its own, so its first case rests on the name, and with an empty name nothing is left to vouch.
  // The 99 case has neither root and no signature.
  struct Case {
    DWORD id;
    const char* name;
    std::vector<BYTE> sign;
    std::string data;
    bool expected;
  } cases[] = {
      {21, "OEMTAG", numbered.Sign(keyData), keyData, true},
      {21, "OEMTAG", named.Sign(keyData), keyData, true},  // the numbered root fails, the named one vouches
      {22, "oemtag", named.Sign(keyData), keyData, true},  // names compare without letter case
      {22, "", numbered.Sign(keyData), keyData, false},
      {21, "OEMTAG", stranger.Sign(keyData), keyData, false},
      {21, "OEMTAG", numbered.Sign(keyData), "server key dato", false},
      {21, "OEMTAG", {}, keyData, false},
      {99, "NOBODY", {}, keyData, false},
  };
  for (const Case& c : cases) {
    // Makes sure that a case meant to be signed really carries a signature; otherwise a refusal
    // below could come from an empty one.
    ASSERT_TRUE(c.sign.empty() || c.sign.size() > 16);
    EXPECT_EQ(model->VerifyServerSign(c.id, c.name, reinterpret_cast<const BYTE*>(c.data.data()),
                                      static_cast<int>(c.data.size()), c.sign.empty() ? nullptr : c.sign.data(),
                                      static_cast<int>(c.sign.size())) != FALSE,
              c.expected)
        << c.id << "/" << c.name << "/" << c.sign.size();
  }
}

TEST(TcItemNames, ItemsOfANodeByTheirLowByte) {
  CXML xml("Names");
  const std::string text =
      "<Names><Item ID=\"1\" Name=\"one\"/><ITEM ID=\"258\" Name=\"two\"/><item ID=\"0x10\" Name=\"sixteen\"/>"
      "<Other ID=\"3\" Name=\"no\"/><Item ID=\"1\" Name=\"uno\"/><Item Name=\"zero\"/><Item ID=\"4\"/></Names>";
  ASSERT_TRUE(xml.ParseBuffer(text.data(), static_cast<int>(text.size()), XMLCP_GBK));
  TcItemNameTable table;
  // Six Item elements count, whatever the letter case of the tag; Other does not. The key is the
  // low byte of ID: 258 is 0x102 and lands on 2, 0x10 is read as 16, and a missing ID gives 0. The
  // second entry for 1 replaces the first, so uno stays.
  EXPECT_EQ(tcapi::LoadItemNames(xml, xml.GetRootNode(), table), 6);
  // A null node loads nothing and leaves the table as it was, as the lookups below show.
  EXPECT_EQ(tcapi::LoadItemNames(xml, nullptr, table), 0);
  // Eight characters are just enough for sixteen and its terminator. With a size of 4 the same
  // name comes back as six.
  char sz[8];
  const std::pair<BYTE, const char*> expected[] = {{1, "uno"}, {2, "two"}, {16, "sixteen"}, {0, "zero"},
                                                   {4, ""},    {3, ""},    {200, ""}};
  for (const auto& [key, name] : expected)
    EXPECT_STREQ(tcapi::LookupItemName(table, key, sz, sizeof(sz)), name) << +key;
  EXPECT_STREQ(tcapi::LookupItemName(table, 16, sz, 4), "six");
}
