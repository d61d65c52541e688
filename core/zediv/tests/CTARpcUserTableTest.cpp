/*
 * Tests a table that creates users, finds them by user id or transaction id, and shares their
 * lifetime through reference counts. A created user starts with two references, the caller's and
 * the table's; a successful lookup adds one that must be dropped with DelRef, and a transaction
 * binding holds one more. RemoveRpcUser gives up both the caller's and the table's reference,
 * whereas ClearRpcUser leaves the caller's, so the tests clean up differently after each.
 */
#include "zediv/CTARpcUserTable.h"

#include "clib/ClibNumberText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using qor::zediv::CTARpcUserInfo;
using qor::zediv::CTARpcUserTable;

namespace {

// An id of 0 lets the table search for a free one; another value asks for that very id.
CTARpcUserTable::NewUser Params(LPCSTR lpszData, DWORD dwRequested = 0) {
  CTARpcUserTable::NewUser params;
  params.lpszVUserData = lpszData;
  params.lpszDevice = "phone";
  params.lpszBuildName = "build";
  params.lpszEthernetIp = "10.1.2.3";
  params.lpszInternetIp = "203.0.113.9";
  params.lpszMAC = "00A0C9112233";
  params.wClientType = 120;
  params.lpszClientVer = "6.05.12";
  params.dwServerID = 7;
  params.dwRequestedId = dwRequested;
  return params;
}

TEST(CTARpcUserTable, IdsCountUpFromWhereTheLastSearchStopped) {
  CTARpcUserTable table;
  CTARpcUserInfo* pFirst = table.CreateRpcUser(Params("a"));
  CTARpcUserInfo* pSecond = table.CreateRpcUser(Params("b"));
  ASSERT_NE(pFirst, nullptr);
  ASSERT_NE(pSecond, nullptr);
  EXPECT_EQ(pFirst->GetVUserID(), 1u);
  EXPECT_EQ(pSecond->GetVUserID(), 2u);
  // Freeing id 1 must not make it the next answer: the search goes on from 2 and gives 3.
  EXPECT_TRUE(table.RemoveRpcUser(1));
  CTARpcUserInfo* pThird = table.CreateRpcUser(Params("c"));
  ASSERT_NE(pThird, nullptr);
  EXPECT_EQ(pThird->GetVUserID(), 3u);
  EXPECT_EQ(pThird->GetSessionID(), 3u);
  EXPECT_EQ(pThird->GetAPSocketID(), 3u);
  EXPECT_EQ(table.GetUserCount(), 2u);

  // A requested id is used as it is, and skipped by later searches.
  CTARpcUserInfo* pFour = table.CreateRpcUser(Params("d", 4));
  ASSERT_NE(pFour, nullptr);
  // The search goes on from 3, finds 4 taken by the requested id and moves on to 5.
  CTARpcUserInfo* pNext = table.CreateRpcUser(Params("e"));
  ASSERT_NE(pNext, nullptr);
  EXPECT_EQ(pNext->GetVUserID(), 5u);
  for (DWORD dwId : {2u, 3u, 4u, 5u}) EXPECT_TRUE(table.RemoveRpcUser(dwId));
}

TEST(CTARpcUserTable, CreationFieldsComeFromTexts) {
  CTARpcUserTable table;
  const std::string data(200, 'v');
  auto params = Params(data.c_str());
  // The 23 characters are cut to the 15 that the device field keeps.
  params.lpszDevice = "a-very-long-device-name";
  CTARpcUserInfo* pUser = table.CreateRpcUser(params);
  ASSERT_NE(pUser, nullptr);
  EXPECT_EQ(std::string(pUser->GetVUserData()), std::string(127, 'v'));
  EXPECT_STREQ(pUser->GetDevice(), "a-very-long-dev");
  EXPECT_EQ(pUser->GetClientType(), 120);
  EXPECT_EQ(pUser->GetClientVer(), clibParseVersion("6.05.12"));
  EXPECT_EQ(pUser->GetServerID(), 7u);
  const BYTE mac[6] = {0x00, 0xA0, 0xC9, 0x11, 0x22, 0x33};
  EXPECT_EQ(std::memcmp(pUser->GetMAC(), mac, 6), 0);
  EXPECT_EQ(clibIPToIPv4(pUser->GetInternetIp()), clibTextToIPv4("203.0.113.9"));
  EXPECT_EQ(pUser->GetCodePage(), 936u);
  table.RemoveRpcUser(1);
}

TEST(CTARpcUserTable, TakenRequestedIdGivesNothingAndKeepsTheUser) {
  CTARpcUserTable table;
  CTARpcUserInfo* pUser = table.CreateRpcUser(Params("first", 9));
  ASSERT_NE(pUser, nullptr);
  EXPECT_EQ(table.CreateRpcUser(Params("second", 9)), nullptr);
  EXPECT_EQ(table.GetUserCount(), 1u);
  CTARpcUserInfo* pFound = table.FindUser(9);
  ASSERT_EQ(pFound, pUser);
  EXPECT_STREQ(pFound->GetVUserData(), "first");
  // Creator, table and this lookup make three; the refused second request left no reference
  // behind.
  EXPECT_EQ(pFound->GetRefCount(), 3u);
  pFound->DelRef("test");
  table.RemoveRpcUser(9);
}

TEST(CTARpcUserTable, RemoveDropsTheCallersAndTheTablesReference) {
  CTARpcUserTable table;
  std::vector<std::pair<std::string, CTARpcUserInfo*>> events;
  table.SetRelationNotify([&](LPCSTR lpszEvent, CTARpcUserInfo* pUser) {
    events.emplace_back(lpszEvent, pUser);
    // The throw must not come out of the table's calls or stop the removal from completing.
    throw std::runtime_error("module failure");
  });
  CTARpcUserInfo* pUser = table.CreateRpcUser(Params("gone"));
  ASSERT_NE(pUser, nullptr);
  EXPECT_EQ(pUser->GetRefCount(), 2u);
  CTARpcUserInfo* pLookup = table.FindUser(1);
  ASSERT_EQ(pLookup, pUser);

  // Removal drops two of the three references, so the user is still readable through the lookup's;
  // without pLookup it would be freed here.
  EXPECT_TRUE(table.RemoveRpcUser(1));
  // Only the lookup's reference is left; dropping it frees the user (the sanitizer checks).
  EXPECT_EQ(pLookup->GetRefCount(), 1u);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "CreateUser");
  EXPECT_EQ(events[0].second, pUser);
  EXPECT_EQ(table.FindUser(1), nullptr);
  EXPECT_FALSE(table.RemoveRpcUser(1));
  pLookup->DelRef("test");
  EXPECT_EQ(table.GetUserCount(), 0u);
}

TEST(CTARpcUserTable, TransactionIdsKeepTheirFirstUser) {
  CTARpcUserTable table;
  CTARpcUserInfo* pA = table.CreateRpcUser(Params("a"));
  CTARpcUserInfo* pB = table.CreateRpcUser(Params("b"));
  ASSERT_TRUE(pA && pB);
  EXPECT_TRUE(table.NewTransID(100, 1));
  // Binding a taken transaction id reports success yet changes nothing: 100 still leads to user 1,
  // and user 2 gains no reference. An unknown user, as with 99, gives false.
  EXPECT_TRUE(table.NewTransID(100, 2));
  EXPECT_FALSE(table.NewTransID(101, 99));
  EXPECT_EQ(pA->GetRefCount(), 3u);
  EXPECT_EQ(pB->GetRefCount(), 2u);
  CTARpcUserInfo* pFound = table.FindTransaction(100);
  EXPECT_EQ(pFound, pA);
  pFound->DelRef("test");
  EXPECT_EQ(table.FindTransaction(101), nullptr);

  table.RemoveTransID(555);
  EXPECT_EQ(table.GetTransactionCount(), 1u);
  table.RemoveTransID(100);
  EXPECT_EQ(table.GetTransactionCount(), 0u);
  EXPECT_EQ(pA->GetRefCount(), 2u);
  table.RemoveRpcUser(1);
  table.RemoveRpcUser(2);
}

TEST(CTARpcUserTable, ClearLeavesTheCallersReferences) {
  CTARpcUserTable table;
  CTARpcUserInfo* pUser = table.CreateRpcUser(Params("kept"));
  ASSERT_NE(pUser, nullptr);
  // Caller, table and binding now hold one each; clearing drops the last two, and the caller must
  // let go of the user itself.
  table.BindTransID(5, pUser);
  EXPECT_EQ(pUser->GetRefCount(), 3u);
  table.ClearRpcUser();
  EXPECT_EQ(table.GetUserCount(), 0u);
  EXPECT_EQ(table.GetTransactionCount(), 0u);
  EXPECT_EQ(pUser->GetRefCount(), 1u);
  EXPECT_STREQ(pUser->GetVUserData(), "kept");
  pUser->DelRef("test");
}

}  // namespace
