/*
 * Drives a client through its public methods and compares its getters, and the events the fixture
 * records, with expected values. The tests cover status changes, re-login rules, stored secrets,
 * linked clients, dictionaries and the cache files. Time comes from the fixture's nowMs or is
 * passed in as an argument, so long intervals pass without waiting. Several cache tests write
 * through one client, destroy it and read through a second with the same ids, so what comes back
 * must have been stored outside the client. Tests that start the model set its switches and job
 * factory first, because its timer can then act on another thread.
 */
#include "tcapi/CTcClient.h"

#include "clib/ClibMD5.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcDict.h"
#include "TcClientFixture.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

TEST_F(ClientFixture, NewClientDefaults) {
  CTcClient* client = model->CreateClient(0);
  EXPECT_EQ(client->GetStatus(), CTcClient::kIdle);
  EXPECT_STREQ(client->GetPid(), "标准版");
  EXPECT_EQ(client->GetClientType(), 14);
  // The major number sits in the high byte and the minor in the low byte, so 5 and 12 give 0x050C.
  EXPECT_EQ(client->GetClientVersion(), (5 << 8) | 12);
  EXPECT_EQ(client->GetConnOption(), -1);
  EXPECT_EQ(client->GetLoginUidType(), 8);
  EXPECT_EQ(client->GetServerTextCodePage(), 936u);
  EXPECT_EQ(Secret(client, 1), "");
  // A new client already has a dictionary for type 0. The getter hands out a counted reference,
  // which the caller has to release.
  CTcDict* dict = client->GetFuncDict(0);
  ASSERT_NE(dict, nullptr);
  dict->Release();
  model->DestroyClient(client);
}

TEST_F(ClientFixture, StateChangesAreNotifiedOnceAndFailedReloginsCounted) {
  CTcClient* client = model->CreateClient(0);
  // State 8 is entered three times: at the start, after 2 and after 5. The fourth 8 follows
  // another 8 and changes nothing, so six calls give five events and a count of 3.
  const int sequence[] = {8, 2, 8, 8, 5, 8};
  for (int s : sequence) client->SetStatus(s);
  EXPECT_EQ(client->GetState8Count(), 3);  // the repeated 8 neither counts nor notifies
  EXPECT_EQ(EventsOf(0), (std::vector<int>{8, 2, 8, 5, 8}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().object, client);
  EXPECT_EQ(events.front().arg1, CTcClient::kIdle);
  // State 0 clears the count, so earlier arrivals at 8 no longer weigh on the re-login limit.
  client->SetStatus(0);
  EXPECT_EQ(client->GetState8Count(), 0);
  model->DestroyClient(client);
}

TEST_F(ClientFixture, ClosedConnectionStates) {
  // A row is the state before, the close kind, its code and the state after. From 0, kinds 2 and 3
  // with code 6 lead to 3, but kind 2 with code 21 leads to 2, like the plain kind 1. States 4, 5
  // and 6 turn into 10, and 9 stays 9 whatever the close.
  struct Case {
    int from;
    DWORD kind;
    DWORD code;
    int to;
  } cases[] = {
      {0, 1, 0, 2},  {0, 2, 6, 3},  {0, 3, 6, 3}, {0, 2, 21, 2}, {8, 2, 6, 3}, {4, 2, 6, 10},
      {5, 1, 0, 10}, {6, 1, 0, 10}, {9, 1, 0, 9}, {9, 2, 6, 9},  {1, 1, 0, 2},
  };
  for (const Case& c : cases) {
    CTcClient* client = model->CreateClient(0);
    client->SetStatus(c.from);
    // Setting the starting state may itself have sent an event; clearing here leaves just those of
    // the close.
    events.clear();
    client->OnConnectionClosed(c.kind, c.code);
    EXPECT_EQ(client->GetStatus(), c.to) << c.from << " " << c.kind << " " << c.code;
    // Events 1 (close kind, code) and 2 (old state, requested) follow every close.
    ASSERT_GE(events.size(), 2u);
    // Counting from the back allows for a status event ahead of these two. Rows that stay in 9
    // have no such change to announce.
    EXPECT_EQ(events[events.size() - 2].event, 1);
    EXPECT_EQ(events[events.size() - 2].arg1, static_cast<INT_PTR>(c.kind));
    EXPECT_EQ(events.back().event, 2);
    EXPECT_EQ(events.back().arg1, c.from);
    model->DestroyClient(client);
  }
}

TEST_F(ClientFixture, CanReconnectKinds) {
  // A row is the state, the kind asked for and the answer under the fixture's default switches.
  // Kind 1 accepts 2 and 8 but not 3, while kind 2 accepts both 2 and 3 but not 5. Kind 4 is
  // refused here because nobody has requested a reconnect, and kinds outside the known range, such
  // as -1, are refused too.
  struct Case {
    int state;
    int kind;
    bool expected;
  } cases[] = {
      {2, 0, false}, {2, 1, true}, {3, 1, false}, {8, 1, true},   {0, 1, false}, {2, 2, true},  {3, 2, true},
      {5, 2, false}, {8, 3, true}, {0, 3, false}, {10, 3, false}, {2, 4, false}, {2, 6, false}, {2, -1, false},
  };
  const INT64 tNow = 1000;
  for (const Case& c : cases) {
    // A new client for each row keeps the count, disconnect time and requests of one row out of
    // the next.
    CTcClient* client = model->CreateClient(0);
    client->SetStatus(c.state);
    EXPECT_EQ(client->CanReconnect(c.kind, tNow), c.expected) << c.state << "/" << c.kind;
    model->DestroyClient(client);
  }
}

TEST_F(ClientFixture, CanReconnectSwitchesLimitAndInterval) {
  CTcClient* client = model->CreateClient(0);
  client->SetStatus(2);
  // Kind 0 in state 2 is refused by default; this switch alone turns the answer round.
  model->m_bReconnKind0 = 1;
  EXPECT_TRUE(client->CanReconnect(0, 100));
  model->m_bReconnKind2 = 0;
  EXPECT_FALSE(client->CanReconnect(2, 100));
  client->SetStatus(5);
  model->m_bReconnKind2 = 1;
  // Queued mode widens kind 2: state 5, refused without it, is now accepted.
  model->m_bReconnQueued = 1;
  EXPECT_TRUE(client->CanReconnect(2, 100));

  // Kind 1 waits the interval after a disconnect on request, and stops at the limit.
  client->SetStatus(2);
  // The disconnect is at 100 and the interval is 5, so 104 is too early and 105 is just enough:
  // the bound is inclusive.
  client->MarkDisconnected(100);
  EXPECT_FALSE(client->CanReconnect(1, 104));
  EXPECT_TRUE(client->CanReconnect(1, 105));
  // Three arrivals at 8 bring the count up to the limit. The question is then asked at 200, long
  // after the interval has run out, so the limit alone explains the refusal.
  for (int i = 0; i < 3; ++i) {
    client->SetStatus(8);
    client->SetStatus(2);
  }
  EXPECT_EQ(client->GetState8Count(), 3);
  EXPECT_FALSE(client->CanReconnect(1, 200));
  // A limit of 0 means no limit, not that no attempt is allowed.
  model->m_nReconnLimit = 0;
  EXPECT_TRUE(client->CanReconnect(1, 200));

  // This switch belongs to the one client and refuses even though the model's limit has just been
  // lifted.
  client->SetReconnectEnabled(0);
  EXPECT_FALSE(client->CanReconnect(3, 200));
  model->DestroyClient(client);
}

TEST_F(ClientFixture, ReconnectRequestIsConsumedOnce) {
  CTcClient* client = model->CreateClient(0);
  client->SetStatus(3);
  EXPECT_FALSE(client->CanReconnect(4, 0));
  client->RequestReconnect();
  EXPECT_TRUE(client->CanReconnect(4, 0));
  // For kind 4 the question is not a plain query: a true answer uses up the pending request, so a
  // caller must act on it at once and not ask again.
  EXPECT_FALSE(client->CanReconnect(4, 0));
  // Two requests before one accepted call do not earn two re-logins. Kind 5 takes both together,
  // leaving 0 and not 1.
  client->RequestReconnect();
  client->RequestReconnect();
  EXPECT_TRUE(client->CanReconnect(5, 0));
  EXPECT_EQ(client->GetReconnectRequests(), 0);
  model->DestroyClient(client);
}

TEST_F(ClientFixture, SecretsSurviveRekeyingAndNoneIsShortened) {
  CTcClient* client = model->CreateClient(0);
  const std::string password = "pass-word-1";
  const std::string second(4000, 's');
  const std::string hook(2000, 'h');  // longer than the hooks' old 1,024-byte carry
  // The password goes to slot 1 and the second text to slot 0, as the reads further down show.
  // Slots 2 and 3 are filled on their own, and the 7 passed with slot 2 comes back from
  // GetSecretKind.
  client->SetLoginSecrets(8, "user1", password.c_str(), second.c_str());
  ASSERT_TRUE(client->SetSecretText(2, "token", 7));
  ASSERT_TRUE(client->SetSecretText(3, hook.c_str()));
  const INT64 tStart = client->GetLastRekey();
  // The stored bytes are copied because a pointer into the live store would show the new contents
  // after the re-keying and compare equal to itself.
  std::vector<BYTE> before(client->GetSecretStore().StoreBytes(),
                           client->GetSecretStore().StoreBytes() + CSandBox::kStoreBytes);

  client->RunTimer(tStart + 900);  // not yet: more than 900 seconds must pass
  EXPECT_EQ(client->GetLastRekey(), tStart);
  EXPECT_EQ(0, std::memcmp(before.data(), client->GetSecretStore().StoreBytes(), before.size()));

  // The fixture's clock counts milliseconds and the re-key time seconds, so 901 * 1000 moves it to
  // tStart + 901, the first whole second past the 900 limit. OnClientTimer takes no time argument
  // and has to read that clock.
  nowMs += 901 * 1000;
  client->OnClientTimer(nullptr);
  EXPECT_EQ(client->GetLastRekey(), tStart + 901);
  // The bytes at rest must change while the plain values read below stay the same; either check
  // alone would miss a re-keying that did nothing or one that damaged the values.
  EXPECT_NE(0, std::memcmp(before.data(), client->GetSecretStore().StoreBytes(), before.size()));
  EXPECT_EQ(Secret(client, 1), password);
  EXPECT_EQ(Secret(client, 0), second);
  EXPECT_EQ(Secret(client, 2), "token");
  EXPECT_EQ(client->GetSecretKind(), 7);
  EXPECT_EQ(Secret(client, 3), hook);
  EXPECT_TRUE(client->VerifyPassword(password.c_str(), false));
  EXPECT_FALSE(client->VerifyPassword("wrong", false));

  // Each re-keying draws a new random layout; a long value must come through every one.
  for (int i = 0; i < 40; ++i) {
    nowMs += 901 * 1000;
    client->OnClientTimer(nullptr);
    ASSERT_EQ(Secret(client, 3), hook) << "re-keying " << i;
    ASSERT_EQ(Secret(client, 0), second) << "re-keying " << i;
  }
  model->DestroyClient(client);
}

TEST_F(ClientFixture, SecretTheStoreCannotHoldIsRefusedAndLosesNothing) {
  CTcClient* client = model->CreateClient(0);
  client->SetLoginSecrets(8, "u", "pw", "zero");
  // What fits depends on the slot as well as the length: slot 0 takes 4,000 characters in the test
  // above, yet slot 3 refuses 3,500.
  const std::string huge(3500, 'x');  // no layout holds this in the last slot
  EXPECT_FALSE(client->SetSecretText(3, huge.c_str()));
  EXPECT_FALSE(client->SetSecretText(1, std::string(5000, 'y').c_str()));
  // A refused write leaves the old value in place. Slot 1 still reads "pw" after the
  // 5,000-character attempt, neither emptied nor cut.
  EXPECT_EQ(Secret(client, 1), "pw");
  EXPECT_EQ(Secret(client, 0), "zero");
  EXPECT_EQ(Secret(client, 3), "");
  // Slots run from 0 to 3, so 4 is refused whatever the text.
  EXPECT_FALSE(client->SetSecretText(4, "x"));
  model->DestroyClient(client);
}

TEST_F(ClientFixture, PasswordCheckHonoursTheNoPasswordOption) {
  CTcClient* client = model->CreateClient(CTcClient::kOptionNoPassword);
  client->SetLoginSecrets(8, "u", "pw", "");
  EXPECT_FALSE(client->VerifyPassword("pw", false));
  // The pointer argument carries a number here, not an address: the value 0 is stored as the text
  // "0". Until then the option makes even the right password fail; with text 0 set to "0" the same
  // check passes.
  client->SetClientText(0, reinterpret_cast<LPCSTR>(uintptr_t{0}));
  EXPECT_TRUE(client->VerifyPassword("pw", false));
  EXPECT_STREQ(client->GetClientText(0), "0");
  model->DestroyClient(client);
}

TEST_F(ClientFixture, SecondaryClientPresentsThePrimarysIdentity) {
  CTcClient* primary = model->CreateClient(0);
  CTcClient* secondary = model->CreateClient(0);
  // Both clients get different identities, so a value read from the secondary's own fields would
  // show up as 40 or 9.
  primary->SetIdentity(30, "6.05.7");
  secondary->SetIdentity(40, "9.9.9");
  CLIB_IP ip = {};
  ip.b[15] = 9;
  primary->SetNetInfo(ip, 7709, nullptr);
  primary->SetQsid(11, "qs");
  // A branch id of 0 makes GetBranchOrEntryId fall back to the entry id, 77. The secondary's own
  // branch 5 must not be used in its place.
  primary->SetBranchId(0);
  primary->SetEntryId(77);
  secondary->SetBranchId(5);
  secondary->SetLinkClient(primary);
  // Secrets set through the secondary reach the primary; its own slots 0 and 1 follow too.
  secondary->SetLoginSecrets(8, "user", "pw", "second");
  primary->SetSecretText(1, "changed");
  secondary->SetSecretText(3, "hook");

  EXPECT_EQ(secondary->GetClientType(), 30);
  EXPECT_EQ(secondary->GetClientVersion(), (6 << 8) | 5);
  EXPECT_EQ(secondary->GetClientBuild(), 7);
  EXPECT_EQ(secondary->GetQsid(), 11u);
  EXPECT_EQ(secondary->GetBranchOrEntryId(), 77);
  CLIB_IP got = {};
  WORD wPort = 0;
  // With no peer passed in, the address and port can come just from the linked primary.
  secondary->GetInternetInfo(nullptr, &got, &wPort);
  EXPECT_EQ(got.b[15], 9);
  EXPECT_EQ(wPort, 7709);
  EXPECT_EQ(Secret(secondary, 1), "changed");
  EXPECT_EQ(Secret(primary, 3), "hook");
  // The penalty sleep is replaced on both clients, since a check on the secondary involves the
  // primary's password and either could otherwise hold up the test.
  secondary->SetSecretPenaltySleep([](DWORD) {});
  primary->SetSecretPenaltySleep([](DWORD) {});
  EXPECT_TRUE(secondary->VerifyPassword("changed", false));
  // The secondary goes first, so no client is left linked to a destroyed one.
  model->DestroyClient(secondary);
  model->DestroyClient(primary);
}

TEST_F(ClientFixture, PeerAddressWhenTheClientHasNone) {
  CTcClient* client = model->CreateClient(0);
  // The peer's facts are a fallback. They are used while the client has no address of its own, and
  // once SetNetInfo supplies a MAC, that one wins: the last byte goes from 0x42 to 6.
  TC_PEER_FACTS peer;
  peer.inetIp.b[15] = 4;
  peer.wInetPort = 99;
  peer.abLocalMac[5] = 0x42;
  CLIB_IP ip = {};
  WORD wPort = 0;
  client->GetInternetInfo(&peer, &ip, &wPort);
  EXPECT_EQ(ip.b[15], 4);
  EXPECT_EQ(wPort, 99);
  BYTE mac[6] = {};
  client->GetLocalMac(&peer, mac);
  EXPECT_EQ(mac[5], 0x42);
  const BYTE own[6] = {1, 2, 3, 4, 5, 6};
  client->SetNetInfo(ip, 1, own);
  client->GetLocalMac(&peer, mac);
  EXPECT_EQ(mac[5], 6);
  model->DestroyClient(client);
}

TEST_F(ClientFixture, VersionTexts) {
  // A single-digit minor counts as tenths: "6.1" gives 10, the same as "6.10.2", and "7.5.0" gives
  // 50. Two digits are taken as written, so "6.05.7" gives 5. A missing third part leaves the
  // build at 0.
  struct Case {
    const char* text;
    WORD version;
    WORD build;
  } cases[] = {{"6.1", (6 << 8) | 10, 0},
               {"6.10.2", (6 << 8) | 10, 2},
               {"6.05.7", (6 << 8) | 5, 7},
               {"7.15.3", (7 << 8) | 15, 3},
               {"7.5.0", (7 << 8) | 50, 0}};
  CTcClient* client = model->CreateClient(0);
  for (const Case& c : cases) {
    client->SetIdentity(3, c.text);
    EXPECT_EQ(client->GetClientVersion(), c.version) << c.text;
    EXPECT_EQ(client->GetClientBuild(), c.build) << c.text;
  }
  model->DestroyClient(client);
}

TEST_F(ClientFixture, ConnectionFlagsAreNormalisedAlongTheChain) {
  // With a equal to 0 the second value passes unchanged. In the other rows it comes down to a
  // single bit: 4 with 0x6 gives 4, while 2 with 0xC, where the asked-for bit is absent, gives 1,
  // and so does 6 with 0xF.
  struct Case {
    int a, b, expected;
  } cases[] = {{0, 0xC, 0xC}, {2, 0xC, 0x1}, {8, 0xE, 0x2}, {4, 0x2, 0x1}, {4, 0x6, 0x4}, {6, 0xF, 0x1}};
  CTcClient* primary = model->CreateClient(0);
  CTcClient* client = model->CreateClient(0);
  client->SetLinkClient(primary);
  for (const Case& c : cases) {
    client->SetConnFlags(c.a, c.b);
    // EXPECT_EQ binds its arguments by reference, and a field of a packed record may not be
    // aligned for that; local copies are.
    const int nMine = client->GetConnFlags().nValue2;  // packed record: read by value
    const int nPrimary = primary->GetConnFlags().nValue2;
    EXPECT_EQ(nMine, c.expected) << c.a << "/" << c.b;
    EXPECT_EQ(nPrimary, c.expected);
  }
  // The option is kept to one byte, so 0x1FF arrives as 0xFF, and setting it on the linked client
  // reaches the primary.
  client->SetConnOption(0x1FF);
  EXPECT_EQ(primary->GetConnOption(), 0xFF);
  model->DestroyClient(client);
  model->DestroyClient(primary);
}

TEST_F(ClientFixture, ProtocolFlagsAreMaskedUntilUnmasked) {
  CTcClient* client = model->CreateClient(0);
  // Added flags accumulate: 0x0F | 0x30 is 0x3F. Reading while masked hides the low three bits and
  // gives 0x38, but they stay stored, as the unmasked read of 0x3F proves.
  client->AddProtocolFlags(0x0F);
  client->AddProtocolFlags(0x30);
  EXPECT_EQ(client->GetProtocolFlags(), 0x38);
  client->SetProtocolFlagsUnmasked(1);
  EXPECT_EQ(client->GetProtocolFlags(), 0x3F);
  model->DestroyClient(client);
}

TEST_F(ClientFixture, FunctionDictionariesKeepTheirDigest) {
  CTcClient* client = model->CreateClient(0);
  const std::string bytes = "not a dictionary, but bytes all the same";
  BYTE expected[16];
  // The digest is worked out separately over the raw bytes, so the client must keep the MD5 of
  // what it was given even when those bytes do not parse as a dictionary.
  clibMD5Digest(bytes.data(), static_cast<int>(bytes.size()), expected);
  // Holding this reference across the replacement keeps the old object alive. Its address cannot
  // be reused, which makes the later comparison of pointers meaningful.
  CTcDict* held = client->GetFuncDict(4);
  ASSERT_NE(held, nullptr);

  ASSERT_TRUE(client->SetFuncDict(4, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())));
  BYTE digest[16] = {};
  DWORD dwLength = 0;
  ASSERT_TRUE(client->GetFuncDictDigest(4, digest, &dwLength));
  EXPECT_EQ(0, std::memcmp(digest, expected, 16));
  EXPECT_EQ(dwLength, bytes.size());
  CTcDict* current = client->GetFuncDict(4);
  EXPECT_NE(current, held);  // replaced; the old one lives on with its holder
  current->Release();
  held->Release();

  // Type 6 is refused and changes nothing.
  EXPECT_FALSE(client->SetFuncDict(6, reinterpret_cast<const BYTE*>(bytes.data()), 4));
  EXPECT_EQ(client->GetFuncDict(6), nullptr);
  // Null with length 0 is accepted and empties the slot. The digest then reads as sixteen zero
  // bytes, not as the MD5 of empty input, and the buffer still held the earlier digest, so the
  // zeros were really written.
  ASSERT_TRUE(client->SetCommonDict(1, nullptr, 0));
  ASSERT_TRUE(client->GetCommonDictDigest(1, digest));
  const BYTE zero[16] = {};
  EXPECT_EQ(0, std::memcmp(digest, zero, 16));
  EXPECT_FALSE(client->SetCommonDict(2, nullptr, 0));
  model->DestroyClient(client);
}

TEST_F(ClientFixture, LoginSummary) {
  // The text is split at commas into branch, uid, name and ymt, and missing fields become empty.
  // One client takes all rows, so "77,only" must also clear the name and ymt left by the row
  // before.
  struct Case {
    const char* text;
    DWORD branch;
    const char* uid;
    const char* name;
    const char* ymt;
  } cases[] = {
      {"1234,uid9,张三,Y1", 1234, "uid9", "张三", "Y1"},
      {"77,only", 77, "only", "", ""},
      {",,,", 0, "", "", ""},
  };
  CTcClient* client = model->CreateClient(0);
  for (const Case& c : cases) {
    client->ParseLoginSummary(c.text);
    EXPECT_EQ(client->GetLoginBranch(), c.branch) << c.text;
    EXPECT_STREQ(client->GetLoginName(), c.name) << c.text;
    EXPECT_STREQ(client->GetLoginYmt(), c.ymt) << c.text;
  }
  client->ParseLoginSummary("5,a,b,c");
  client->ParseLoginSummary("");  // nothing happens
  // An empty text differs from ",,,": the latter sets the branch to 0, while this one leaves the 5
  // alone.
  EXPECT_EQ(client->GetLoginBranch(), 5u);
  const std::string longName = "1,u," + std::string(100, 'n') + ",y";
  client->ParseLoginSummary(longName.c_str());
  // A name of 100 characters is cut to 63 and the rest of the line is still accepted.
  EXPECT_EQ(std::strlen(client->GetLoginName()), 63u);
  model->DestroyClient(client);
}

TEST_F(ClientFixture, BranchNameAndSessionTimeGoIntoTheDocument) {
  CTcClient* client = model->CreateClient(0);
  client->SetQosInfo(1, 2, 3, 4, 5, 6);
  // The clock moves 1,500 ms into the session, and WriteSessionUsed must put exactly that
  // difference into the document.
  nowMs += 1500;
  client->SetBranchName("Main branch");
  client->WriteSessionUsed();
  std::vector<char> buffer(4096);
  const int n = client->SaveConfig(buffer.data(), static_cast<int>(buffer.size()));
  ASSERT_GT(n, 0);
  // The returned count sets the length of the text, so the check does not rely on a terminator in
  // the buffer.
  const std::string xml(buffer.data(), static_cast<size_t>(n));
  EXPECT_NE(xml.find("<ClientConfig"), std::string::npos) << xml;
  EXPECT_NE(xml.find("BRANCHNAME=\"Main branch\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("SessionUsed=\"1500\""), std::string::npos) << xml;
  client->ClearConfig();
  const int m = client->SaveConfig(buffer.data(), static_cast<int>(buffer.size()));
  EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(m)).find("Summary"), std::string::npos);
  model->DestroyClient(client);
}

TEST_F(ClientFixture, BrokenConnectionsQueueOnlyWhenQueuedAndStarted) {
  CTcClient* client = model->CreateClient(0);
  model->m_bReconnQueued = 1;
  model->OnPeerBroken(client, 0, 0, 1, 0);
  EXPECT_EQ(model->GetPendingNoticeCount(), 0u);  // not started
  Start();
  model->OnPeerBroken(client, CTcClient::kLoggingIn, 0, 1, 0);
  EXPECT_EQ(model->GetPendingNoticeCount(), 0u);
  model->OnPeerBroken(client, 0, 1, 2, 6);
  EXPECT_EQ(model->GetPendingNoticeCount(), 1u);
  // Event 2 goes out for all three calls with their requested values 0, 0 and 1, although just the
  // last one queued a notice.
  EXPECT_EQ(EventsOf(2), (std::vector<int>{0, 0, 1}));
}

// The model's timer makes the check; the clients are there before it first ticks.
TEST_F(ClientFixture, PeriodicCheckStartsReloginsForLostClients) {
  // The factory runs on a model thread while the test polls the list, so both sides take this
  // lock.
  std::mutex mutex;
  std::vector<std::pair<CTcClient*, int>> started;
  // No job is handed back, so nothing moves the lost client out of state 2 and a further check
  // would find it again. A single entry at the end therefore shows the five-second spacing at
  // work.
  model->SetReconnectJobFactory([&](CTcClient* c, int kind) {
    std::lock_guard<std::mutex> lock(mutex);
    started.emplace_back(c, kind);
    return static_cast<CSkepJob*>(nullptr);
  });
  auto Started = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return started;
  };
  CTcClient* lost = model->CreateClient(0);
  CTcClient* fine = model->CreateClient(0);
  lost->SetStatus(2);
  fine->SetStatus(0);
  // Moving the clock before the start makes the first check due at once and keeps the change away
  // from a running timer thread.
  nowMs += 10000;
  Start();
  ASSERT_TRUE(platform::test::waitFor([&] { return !Started().empty(); }));
  // Ticks go on at the same moment: at most one check in five seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * CSkepCliModel::kTimerTickMs));
  model->Shutdown(0);
  ASSERT_EQ(Started().size(), 1u);
  EXPECT_EQ(Started()[0].first, lost);
  EXPECT_EQ(Started()[0].second, 1);
  EXPECT_EQ(EventsOf(5).size(), 1u);
}

TEST_F(ClientFixture, QueuedSweepRunsOnTheOwnersThreadOnly) {
  // No lock is needed here: the factory is expected to be called on the test's own thread and
  // nowhere else.
  std::vector<std::pair<CTcClient*, int>> started;
  model->SetReconnectJobFactory([&](CTcClient* c, int kind) {
    started.emplace_back(c, kind);
    return static_cast<CSkepJob*>(nullptr);
  });
  // With the periodic check off, an entry in the list has to come from the sweep.
  model->m_bReconnCheck = 0;
  model->m_bReconnQueued = 1;
  Start();
  CTcClient* lost = model->CreateClient(0);
  CTcClient* fine = model->CreateClient(0);
  lost->SetStatus(3);
  fine->SetStatus(0);
  // A request from another thread is just recorded. The join ends that thread before the list and
  // the counter are read.
  std::thread([&] { model->RequestReconnect(lost, 3, 100); }).join();
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(lost->GetReconnectRequests(), 1);
  // On the owner's thread the pending request is taken; the logged-in client is left alone.
  model->RunReconnectSweep(nullptr, 100);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, lost);
  // The sweep asks with kind 5, not with the 3 of the request; kind 5 is one that uses up pending
  // requests, hence the count of 0 below.
  EXPECT_EQ(started[0].second, 5);
  EXPECT_EQ(lost->GetReconnectRequests(), 0);
}

namespace {

// The buffer starts as zeros and the call's result is ignored, so a type without a digest yields
// sixteen zero bytes, which the cache tests compare against.
std::vector<BYTE> Digest(CTcClient* client, int nFuncType) {
  std::vector<BYTE> digest(16);
  client->GetFuncDictDigest(nFuncType, digest.data(), nullptr);
  return digest;
}

}  // namespace

TEST_F(CachedClientFixture, FunctionDictionariesZeroToThreeComeBackFromTheBranchCache) {
  const std::string bytes[6] = {"type zero", "type one", "type two", "type three", "type four", "type five"};
  std::vector<std::vector<BYTE>> digests;
  {
    CTcClient* client = LoggedIn(11, 700);
    for (int t = 0; t < 6; ++t) {
      client->SetFuncDict(t, reinterpret_cast<const BYTE*>(bytes[t].data()), static_cast<DWORD>(bytes[t].size()));
      digests.push_back(Digest(client, t));
    }
    model->DestroyClient(client);
  }
  // The name holds the first id, 11, and the branch padded to eight digits, 00000700. A different
  // branch therefore gets a different file, and branch 701 below finds nothing.
  EXPECT_TRUE(std::filesystem::exists(CacheFile("11-BRANCH-00000700-2.TCS")));
  CTcClient* again = LoggedIn(11, 700);
  ASSERT_TRUE(again->LoadBranchCache());
  const std::vector<BYTE> zero(16, 0);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(Digest(again, t), digests[static_cast<size_t>(t)]) << t;
  EXPECT_EQ(Digest(again, 4), zero);  // types 4 and 5 are kept in memory only
  EXPECT_EQ(Digest(again, 5), zero);
  CTcClient* otherBranch = LoggedIn(11, 701);
  otherBranch->LoadBranchCache();
  EXPECT_EQ(Digest(otherBranch, 0), zero);
  model->DestroyClient(otherBranch);
  model->DestroyClient(again);
}

TEST_F(CachedClientFixture, BranchValuesAndTextsAreCachedAndAnnounced) {
  CTcClient* client = LoggedIn(12, 800);
  // Drops what the login produced, so the count of event 10 belongs to SetBranchInfo alone: one
  // event for the whole set, not one per value.
  events.clear();
  client->SetBranchInfo(nullptr, 5, 6, "first", nullptr, "third");
  ASSERT_EQ(EventsOf(10).size(), 1u);
  // A null text is stored as an empty one and does not disturb its neighbours.
  EXPECT_EQ(client->GetBranchText(1), "");
  model->DestroyClient(client);

  CTcClient* again = LoggedIn(12, 800);
  again->LoadBranchCache();
  EXPECT_EQ(again->GetBranchValue(0), 5u);
  EXPECT_EQ(again->GetBranchValue(1), 6u);
  EXPECT_EQ(again->GetBranchText(0), "first");
  EXPECT_EQ(again->GetBranchText(2), "third");
  model->DestroyClient(again);
}

TEST_F(CachedClientFixture, CommonDictionariesAreDroppedWhenTheCodePagesChanged) {
  const std::string bytes = "common dictionary bytes";
  BYTE kept[16];
  {
    CTcClient* client = LoggedIn(13, 1);
    client->SetCommonDict(0, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    client->LoadCommonDicts();  // records the code pages the bytes were kept under
    // The bytes are set again because the load may have dropped the first copy, which was stored
    // before code pages were recorded.
    client->SetCommonDict(0, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    client->GetCommonDictDigest(0, kept);
    model->DestroyClient(client);
  }
  BYTE digest[16];
  CTcClient* same = LoggedIn(13, 1);
  same->LoadCommonDicts();
  same->GetCommonDictDigest(0, digest);
  EXPECT_EQ(0, std::memcmp(digest, kept, 16));
  model->DestroyClient(same);

  CTcClient* other = LoggedIn(13, 1);
  // The code pages must be changed before the load, which compares them with the recorded ones;
  // 65001 is UTF-8.
  other->SetServerCodePages(65001, 65001);
  other->LoadCommonDicts();
  other->GetCommonDictDigest(0, digest);
  const BYTE zero[16] = {};
  EXPECT_EQ(0, std::memcmp(digest, zero, 16));
  model->DestroyClient(other);
}

TEST_F(CachedClientFixture, SecondaryClientUsesThePrimarysStorages) {
  CTcClient* primary = LoggedIn(21, 900);
  CTcClient* secondary = model->CreateClient(0);
  // The ids differ from the primary's 21 and 900, so a file written under the wrong client would
  // show in its name.
  secondary->SetQsid(99, "other");
  secondary->SetBranchId(98);
  secondary->SetLinkClient(primary);
  const std::string bytes = "dictionary";
  secondary->SetCommonDict(1, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  EXPECT_TRUE(std::filesystem::exists(CacheFile("21-ENTRY-0003-2.TCS")));
  EXPECT_FALSE(std::filesystem::exists(CacheFile("99-ENTRY-0098-2.TCS")));
  primary->TouchUserCache();
  bool bUserFile = false;
  for (const auto& entry : std::filesystem::directory_iterator(model->GetCachePath())) {
    // A match at position 0 means the name starts with this prefix; what follows it is left open.
    if (entry.path().filename().string().rfind("21-USER-900-", 0) == 0) bUserFile = true;
  }
  EXPECT_TRUE(bUserFile);
  model->DestroyClient(secondary);
  model->DestroyClient(primary);
}
