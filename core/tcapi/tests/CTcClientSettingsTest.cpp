// A client made like another, the connection text and flags the model hands to connects,
// the default parameters a reconnect takes, and the server's configuration block in the
// session document.

#include "tcapi/CTcClient.h"

#include "docs/CXML.h"
#include "TcClientFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Returns the client's saved configuration as text, or an empty string when SaveConfig reports
// zero or a negative length.
std::string Config(CTcClient* client) {
  std::vector<char> buffer(16384);
  const int n = client->SaveConfig(buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
}

// Looks up the Val attribute at a path in the client's session document. A null result means the
// entry is not there, which the tests use to prove that a section is gone.
LPCSTR ConfigValue(CTcClient* client, LPCSTR lpszPath) {
  return client->GetProfile().GetXML()->GetPathAttribValue(lpszPath, "Val");
}

}  // namespace

TEST_F(CachedClientFixture, ClientLikeAnotherTakesItsSettingsButNotItsSession) {
  CTcClient* primary = model->CreateClient(0);
  CTcClient* other = model->CreateClient(0);
  other->SetIdentity(30, "6.05.7");
  other->SetQsid(11, "qs-eleven");
  other->SetPid("pid");
  other->SetGroupId(4);
  other->SetBranchId(12);
  other->SetEntryId(13);
  other->SetCliKind(2);
  other->SetClientText(1, "preset machine");
  other->SetClientText(3, "user name");
  other->SetConnOption(0);
  other->SetKhjyFuncId(1207);
  CTcParameterSet params;
  params.SetLong(5, 42);
  other->SetDefaultParameterSet(&params);
  other->SetLoginSecrets(8, "uid", "password", "second");
  other->SetStatus(CTcClient::kLoggedIn);
  // Gives the other client a login of its own, so the zero login branch checked on the new client
  // shows that it was not carried over.
  other->ParseLoginSummary("700,uid,name,ymt");

  CTcClient* like = model->CreateClientLike(8, other);
  EXPECT_EQ(like->GetOptions(), 8u);  // the caller's options, not the other's
  EXPECT_EQ(like->GetClientType(), 30);
  // The version text splits at its dots: 6 goes into the high byte and 05 into the low one, giving
  // 0x0605, while the last part, 7, is kept apart as the build.
  EXPECT_EQ(like->GetClientVersion(), (6 << 8) | 5);
  EXPECT_EQ(like->GetClientBuild(), 7);
  EXPECT_EQ(like->GetQsid(), 11u);
  EXPECT_STREQ(like->GetQsidText(), "qs-eleven");
  EXPECT_STREQ(like->GetPid(), "pid");
  EXPECT_EQ(like->GetGroupId(), 4u);
  EXPECT_EQ(like->GetBranchId(), 12);
  EXPECT_EQ(like->GetCliKind(), 2);
  EXPECT_STREQ(like->GetClientText(1), "preset machine");
  EXPECT_STREQ(like->GetClientText(3), "user name");
  EXPECT_EQ(like->GetConnOption(), 0);
  EXPECT_EQ(like->GetKhjyFuncId(), 1207);
  ASSERT_NE(like->GetDefaultParameterSet(), nullptr);
  EXPECT_EQ(like->GetDefaultParameterSet()->GetLong(5, 0), 42);
  // The session stays its own: no secrets, no state, no login.
  EXPECT_EQ(Secret(like, 1), "");
  EXPECT_EQ(like->GetStatus(), CTcClient::kIdle);
  EXPECT_EQ(like->GetLoginBranch(), 0u);

  // A client like a secondary one defers to the same primary.
  CTcClient* secondary = model->CreateClient(0);
  secondary->SetLinkClient(primary);
  CTcClient* likeSecondary = model->CreateClientLike(0, secondary);
  // The new client links straight to the primary and not to the secondary it was modelled on, so
  // the chain does not grow with each copy.
  EXPECT_EQ(likeSecondary->GetLinkClient(), primary);
  // Without another client it is a plain new one.
  CTcClient* plain = model->CreateClientLike(0, nullptr);
  EXPECT_STREQ(plain->GetPid(), CTcClient::kDefaultPid);
  // Destroyed in reverse order of creation, so the linked clients go before the primary they point
  // to.
  for (CTcClient* c : {plain, likeSecondary, secondary, like, other, primary}) model->DestroyClient(c);
}

TEST_F(CachedClientFixture, ConnectionParametersComeFromTheChainsLastClient) {
  CLIB_CONN_TEXT text;
  CLIB_CONN_FLAGS flags;
  // Without a client there is nothing to read, and the call reports false.
  EXPECT_FALSE(model->GetClientConnParams(nullptr, &text, &flags));

  CTcClient* primary = model->CreateClient(0);
  CTcClient* secondary = model->CreateClient(0);
  // Fresh records hold their defaults; a client with no connection text gives the empty one.
  ASSERT_TRUE(model->GetClientConnParams(secondary, &text, &flags));
  EXPECT_STREQ(text.szText, "");
  EXPECT_EQ(flags.cbSize, 13u);
  EXPECT_EQ(flags.bDefault, 1);
  EXPECT_EQ(static_cast<int>(flags.nValue1), 1);

  // From here the secondary is asked but the primary's values are expected, since the lookup
  // follows the link to the end of the chain.
  secondary->SetLinkClient(primary);
  primary->SetSecretText(3, "tunnel=alpha");
  primary->SetConnFlags(4, 6);
  ASSERT_TRUE(model->GetClientConnParams(secondary, &text, &flags));
  EXPECT_STREQ(text.szText, "tunnel=alpha");
  EXPECT_EQ(text.bDefault, 0);
  EXPECT_EQ(static_cast<int>(flags.nValue1), 4);
  // The second flag was set as 6 and comes back as 4, so it is not handed on unchanged.
  EXPECT_EQ(static_cast<int>(flags.nValue2), 4);
  EXPECT_EQ(flags.bDefault, 0);

  // A text longer than the record holds is cut to its 511 characters.
  primary->SetSecretText(3, std::string(1000, 'x').c_str());
  // The flags record is optional: null is accepted when only the text is wanted. The text record
  // is reused, so the long text also has to replace the earlier one completely.
  ASSERT_TRUE(model->GetClientConnParams(secondary, &text, nullptr));
  EXPECT_EQ(std::string(text.szText), std::string(511, 'x'));
  model->DestroyClient(secondary);
  model->DestroyClient(primary);
}

TEST_F(CachedClientFixture, DefaultParameterSetIsTheLastClientsAndCanBeCleared) {
  CTcClient* primary = model->CreateClient(0);
  CTcClient* secondary = model->CreateClient(0);
  secondary->SetLinkClient(primary);
  ASSERT_NE(primary->GetDefaultParameterSet(), nullptr);  // present, empty, at construction
  EXPECT_EQ(primary->GetDefaultParameterSet()->GetFirstItem(), nullptr);
  CTcParameterSet params;
  params.SetString(120, "user");
  primary->SetDefaultParameterSet(&params);
  // Clears only the secondary's own set. The reads below go through the link and still find the
  // primary's item 120.
  secondary->SetDefaultParameterSet(nullptr);  // its own set, which a linked reader never sees
  ASSERT_NE(secondary->GetDefaultParameterSet(), nullptr);
  char sz[16];
  EXPECT_STREQ(secondary->GetDefaultParameterSet()->GetString(120, sz, sizeof(sz), nullptr), "user");
  primary->SetDefaultParameterSet(nullptr);
  // Clearing the primary's set shows through the link as null, which differs from the empty set
  // that a new client starts with.
  EXPECT_EQ(secondary->GetDefaultParameterSet(), nullptr);
  model->DestroyClient(secondary);
  model->DestroyClient(primary);
}

TEST_F(CachedClientFixture, ReconnectTakesTheParametersOnlyWhenALoginWasLost) {
  std::vector<std::pair<CTcClient*, int>> started;
  // Notes the client and the kind and then supplies no job. Reconnect still reports true in the
  // allowed states, so its result tells that a reconnect was requested, not that a job exists. The
  // cast gives the lambda a job pointer as its return type.
  model->SetReconnectJobFactory([&](CTcClient* c, int kind) {
    started.emplace_back(c, kind);
    return static_cast<CSkepJob*>(nullptr);
  });
  model->m_bReconnCheck = 0;
  Start();
  CTcClient* client = model->CreateClient(0);
  CTcParameterSet params;
  params.SetLong(7, 77);

  // A reconnect needs both a lost session and the switch on: kLost with the switch off is refused,
  // and so is a client that is already logging in again.
  struct Case {
    int state;
    BYTE enabled;
    bool expected;
  } cases[] = {{CTcClient::kIdle, 1, false},        {CTcClient::kLoggedIn, 1, false},
               {CTcClient::kRelogging, 1, false},   {CTcClient::kLost, 0, false},
               {CTcClient::kLost, 1, true},         {CTcClient::kClosedOnRequest, 1, true},
               {CTcClient::kReloginFailed, 1, true}};
  const CTcParameterSet empty;
  for (const Case& c : cases) {
    started.clear();
    // A fresh empty set for each case, so a 77 under item 7 can only have been put there by this
    // case's Reconnect.
    client->SetDefaultParameterSet(&empty);
    client->SetStatus(c.state);
    client->SetReconnectEnabled(c.enabled);
    EXPECT_EQ(client->Reconnect(&params), c.expected) << c.state;
    // An allowed reconnect takes the passed parameters as the client's defaults; a refused one
    // must leave the set empty, so the lookup falls back to 0.
    EXPECT_EQ(client->GetDefaultParameterSet()->GetLong(7, 0), c.expected ? 77 : 0) << c.state;
    ASSERT_EQ(started.size(), c.expected ? 1u : 0u) << c.state;
    if (c.expected) {
      EXPECT_EQ(started[0].second, 3);
    }
  }
  // A client whose set was cleared keeps it cleared; the reconnect goes ahead all the same.
  client->SetStatus(CTcClient::kLost);
  // The switch is still on from the table's last case, so the cleared set is the only difference
  // from an ordinary lost session.
  client->SetDefaultParameterSet(nullptr);
  EXPECT_TRUE(client->Reconnect(&params));
  EXPECT_EQ(client->GetDefaultParameterSet(), nullptr);
  model->DestroyClient(client);
}

TEST_F(CachedClientFixture, ConfigsBlockIsShownAsASectionAndComesBackFromTheBranchCache) {
  CTcClient* client = model->CreateClient(0);
  client->SetQsid(5, "qs");
  client->ParseLoginSummary("600,user,name,ymt");
  // Mixes both line endings and puts spaces around one equals sign. The checks below expect the
  // name Mode and the value fast without those spaces or a stray carriage return.
  const std::string first = "[Trade]\r\nMaxQty=100\r\nMode = fast\r\n[Quote]\nRefresh=3\n";
  client->SetConfigs(reinterpret_cast<const BYTE*>(first.data()), static_cast<DWORD>(first.size()));
  EXPECT_STREQ(ConfigValue(client, "//Configs/Trade/MaxQty"), "100");
  EXPECT_STREQ(ConfigValue(client, "//Configs/Trade/Mode"), "fast");
  EXPECT_STREQ(ConfigValue(client, "//Configs/Quote/Refresh"), "3");

  // A new block replaces the section whole.
  const std::string second = "[Trade]\nMaxQty=200\n";
  client->SetConfigs(reinterpret_cast<const BYTE*>(second.data()), static_cast<DWORD>(second.size()));
  EXPECT_STREQ(ConfigValue(client, "//Configs/Trade/MaxQty"), "200");
  // Quote was only in the first block, so finding it here would mean that the blocks were merged.
  // The whole configuration is printed on failure.
  EXPECT_EQ(ConfigValue(client, "//Configs/Quote/Refresh"), nullptr) << Config(client);
  BYTE digest[16];
  // Taken before the client is destroyed, to compare with the digest that the next client gets
  // from the cache.
  client->GetConfigsDigest(digest);
  model->DestroyClient(client);

  CTcClient* again = model->CreateClient(0);
  again->SetQsid(5, "qs");
  // The same qsid and login summary are given before the load, so the new client looks up the
  // entry its predecessor left. It never receives a block itself, so the 200 below must come from
  // the cache.
  again->ParseLoginSummary("600,user,name,ymt");
  ASSERT_TRUE(again->LoadBranchCache());
  EXPECT_STREQ(ConfigValue(again, "//Configs/Trade/MaxQty"), "200");
  BYTE cached[16];
  again->GetConfigsDigest(cached);
  EXPECT_EQ(0, std::memcmp(digest, cached, 16));

  // No block: the document keeps what it shows, the cache entry is emptied.
  again->SetConfigs(nullptr, 0);
  // Two different effects of an empty block are checked: this document still shows 200, while a
  // third client that loads the cache afterwards finds no section at all.
  EXPECT_STREQ(ConfigValue(again, "//Configs/Trade/MaxQty"), "200");
  model->DestroyClient(again);
  CTcClient* third = model->CreateClient(0);
  third->SetQsid(5, "qs");
  third->ParseLoginSummary("600,user,name,ymt");
  // The result is not checked, because the test is about what ends up in the document and not
  // about whether an emptied entry counts as loaded.
  third->LoadBranchCache();
  EXPECT_EQ(Config(third).find("Configs"), std::string::npos);
  model->DestroyClient(third);
}

TEST_F(CachedClientFixture, ConfigsBlockWithAnEmbeddedZeroStopsThere) {
  CTcClient* client = model->CreateClient(0);
  // The length has to be given, since building the string from the literal alone would stop at the
  // zero. It counts 8 characters for the first section, 1 for the zero and 8 for the second, 17 in
  // all.
  const std::string block("[A]\nx=1\n\0[B]\ny=2\n", 17);
  // The full size is passed, so the second section lies within the stated length and is left out
  // only because of the zero before it.
  client->SetConfigs(reinterpret_cast<const BYTE*>(block.data()), static_cast<DWORD>(block.size()));
  EXPECT_STREQ(ConfigValue(client, "//Configs/A/x"), "1");
  EXPECT_EQ(ConfigValue(client, "//Configs/B/y"), nullptr);
  model->DestroyClient(client);
}
