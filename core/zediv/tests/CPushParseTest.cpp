/*
 * Feeds hand-built push messages to the three parsers and checks what they decode and which relay
 * user they change. A message is a head with type and option, a header for client types from 99
 * up, and a payload. The order is the same throughout: Bind gives the parser its client type and,
 * for a relay, the user table and server id; Decode reads the bytes; the getters or named options
 * give the result. Relay holds the user that route, chain and kick-out pushes may act on, and
 * records the events raised for it.
 */
#include "zediv/CPushParse_X7.h"

#include "zediv/CTARpcUserTable.h"
#include "zediv/tests/PushBytes.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using qor::zediv::CPushParse;
using qor::zediv::CPushParse_X7Chain;
using qor::zediv::CPushParse_X7Roam;
using qor::zediv::CPushParse_X7Route;
using qor::zediv::CTARpcUserInfo;
using qor::zediv::CTARpcUserTable;
using qor::zediv::PushParseContext;

namespace {

namespace pushparsetest {

using namespace pushbytes;

enum class Path { kRoute, kRoam, kChain };
constexpr DWORD kServerID = 7;
constexpr DWORD kUserId = 26;
constexpr DWORD kLinkId = 700;
// Server 7, user 26.
const std::string kAP = "00070000001A";

LPCSTR PathName(Path path) { return path == Path::kRoute ? "route" : path == Path::kRoam ? "roam" : "chain"; }

// All three are used through the base class; a test casts back only for getters that one path has
// alone.
std::unique_ptr<CPushParse> MakeParser(Path path) {
  if (path == Path::kRoute) return std::make_unique<CPushParse_X7Route>();
  if (path == Path::kRoam) return std::make_unique<CPushParse_X7Roam>();
  return std::make_unique<CPushParse_X7Chain>();
}

// An RPC relay with the user 26 of server 7, whose running call 700 is the chain's link.
struct Relay {
  // The table's callback writes to events, so a Relay has to stay where it was built: a copy's
  // table would still report to the first object.
  CTARpcUserTable table;
  std::vector<std::pair<std::string, DWORD>> events;
  CTARpcUserInfo* pUser = nullptr;

  Relay() {
    table.SetRelationNotify(
        [this](LPCSTR lpszEvent, CTARpcUserInfo* p) { events.emplace_back(lpszEvent, p->GetVUserID()); });
    CTARpcUserTable::NewUser params;
    params.lpszDevice = "olddev";
    params.dwServerID = kServerID;
    params.dwRequestedId = kUserId;
    pUser = table.CreateRpcUser(params);
    // Ties call 700 to user 26. A chain push carries only this number in its head, and the user is
    // found through it.
    table.NewTransID(kLinkId, kUserId);
  }
  // Runs while events still exists, so a notification raised by the removal would have somewhere
  // to go.
  ~Relay() { table.RemoveRpcUser(kUserId); }
  PushParseContext Context(WORD wClientType) {
    PushParseContext context;
    context.clientType = wClientType;
    // Smaller client types get no user table, so their pushes are decoded but can change nobody.
    if (wClientType >= CPushParse::kHeaderClientType) {
      context.pUsers = &table;
      context.dwServerID = kServerID;
    }
    return context;
  }
};

// Builds a payload for each type with values unlike the user's starting ones: the device "newdev"
// against "olddev", and flags of 0x10 against 0. A user left alone can thus be told from one that
// was updated.
Bytes PayloadOf(DWORD dwType) {
  switch (dwType) {
  case CPushParse::kKickOut: return KickOut(kAP, IPv4Address(10, 1, 2, 3));
  case CPushParse::kMsg: return Message("hello");
  case CPushParse::kIX: return IX(4, 0x1234, 0xA0B0C0D0, "ixdata");
  case CPushParse::kFallDown: return FallDown(31, 2, "srv");
  case CPushParse::kUserManage: return UserRecord("newdev", "newuid", kServerID, kUserId);
  case CPushParse::kSSManage: return SSManage(0x10, 0xFF, 7, 8);
  default: return {};
  }
}

// Joins head, optional header and payload. bHeader must agree with the client type the parser is
// bound to, or the parser takes header bytes for payload or the reverse. The option is 5
// throughout, and each path has its own description so that a mix-up shows.
Bytes MessageOf(Path path, DWORD dwType, bool bHeader, const Bytes& payload) {
  Bytes head = path == Path::kChain ? ChainHead(kLinkId, dwType, 5) : Head(dwType, 5);
  if (bHeader) {
    head = Join(head,
                path == Path::kRoute      ? RouteHeader(kAP, {}, "desc-route")
                    : path == Path::kRoam ? RoamHeader(kServerID, kUserId, "desc-roam")
                                          : ChainHeader(0, "desc-chain"));
  }
  return Join(head, payload);
}

struct Case {
  Path path;
  DWORD dwType;
  WORD wClientType;
};

// Three paths, six types and two client types give 36 cases. Client type 40 lies below the header
// limit of 99 and 120 above it.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (Path path : {Path::kRoute, Path::kRoam, Path::kChain}) {
    for (DWORD dwType : {102u, 103u, 104u, 107u, 601u, 605u}) {
      for (WORD wClientType : {WORD{40}, WORD{120}}) cases.push_back({path, dwType, wClientType});
    }
  }
  return cases;
}

TEST(CPushParse, EveryPathAndTypeForBothClientKinds) {
  for (const Case& c : AllCases()) {
    SCOPED_TRACE(testing::Message() << PathName(c.path) << " type " << c.dwType << " client " << c.wClientType);
    // A new relay for each case, because changes to the user last and the events are counted from
    // zero.
    Relay relay;
    const bool bHeader = c.wClientType >= 99;
    const Bytes message = MessageOf(c.path, c.dwType, bHeader, PayloadOf(c.dwType));
    auto parser = MakeParser(c.path);
    parser->Bind(relay.Context(c.wClientType));
    parser->Decode(message.data(), static_cast<DWORD>(message.size()));

    // Type and option come from the head, so they are expected with and without a header.
    EXPECT_EQ(parser->GetPushType(), c.dwType);
    EXPECT_EQ(parser->GetPushOption(), 5u);
    if (bHeader) {
      EXPECT_EQ(parser->GetPushCmdDesc(), std::string("desc-") + PathName(c.path));
    } else {
      EXPECT_EQ(parser->GetPushCmdDesc(), "");
    }
    if (c.path == Path::kRoute) {
      LPCSTR lpszAP = static_cast<CPushParse_X7Route&>(*parser).GetPushAP();
      // The access point is null when no header was read; "-" stands in for it, since a
      // std::string must not be built from a null pointer.
      EXPECT_EQ(std::string(lpszAP != nullptr ? lpszAP : "-"), bHeader ? kAP : "-");
    }
    if (c.path == Path::kRoam) {
      // The user id of a roaming push comes from its header, so without one it stays 0.
      EXPECT_EQ(parser->GetAPSession(), bHeader ? kUserId : 0u);
    }
    if (c.path == Path::kChain) {
      // The link id is in the head and not in the header, so both client kinds see it.
      EXPECT_EQ(static_cast<CPushParse_X7Chain&>(*parser).GetPushLinkAsyncID(), kLinkId);
    }

    // Only route and chain pushes name a virtual user, and only an RPC relay has them.
    const bool bActsOnUser = bHeader && c.path != Path::kRoam;
    switch (c.dwType) {
    case CPushParse::kKickOut:
      EXPECT_STREQ(parser->GetKickOutAP(), kAP.c_str());
      EXPECT_STREQ(parser->GetKickOutAddressText(), "10.1.2.3");
      EXPECT_EQ(parser->GetKickOutValue()[7], 8);
      // The kick-out names its user in its own payload, on every path.
      EXPECT_EQ(relay.events.size(), bHeader ? 1u : 0u);
      break;
    case CPushParse::kMsg: EXPECT_STREQ(parser->GetPushMsg(), "hello"); break;
    case CPushParse::kIX:
      EXPECT_EQ(parser->GetIXFuncType(), 4);
      EXPECT_EQ(parser->GetIXFuncID(), 0x1234);
      EXPECT_EQ(parser->GetIXOrgID(), 0xA0B0C0D0u);
      // Stops the test on a wrong length, so that the comparison below does not read past the
      // data.
      ASSERT_EQ(parser->GetIXDataLength(), 6u);
      EXPECT_EQ(std::memcmp(parser->GetIXData(), "ixdata", 6), 0);
      break;
    case CPushParse::kFallDown:
      EXPECT_EQ(parser->GetFallDownServerID(), 31u);
      EXPECT_EQ(parser->GetFallDownServerType(), 2);
      EXPECT_STREQ(parser->GetFallDownServerName(), "srv");
      break;
    case CPushParse::kUserManage:
      // A push that acts on nobody leaves the old device name, a parser user id of 0 and no event;
      // one that acts changes all three.
      EXPECT_STREQ(relay.pUser->GetDevice(), bActsOnUser ? "newdev" : "olddev");
      EXPECT_EQ(parser->GetVUserID(), bActsOnUser ? kUserId : 0u);
      EXPECT_EQ(relay.events.size(), bActsOnUser ? 1u : 0u);
      break;
    case CPushParse::kSSManage:
      EXPECT_EQ(relay.pUser->GetFlags(), bActsOnUser ? 0x10u : 0u);
      EXPECT_EQ(relay.pUser->GetData2(), bActsOnUser ? 8u : 0u);
      break;
    default: break;
    }
    for (const auto& event : relay.events) EXPECT_EQ(event.second, kUserId);
  }
}

// Decodes every beginning of every message, from no bytes to all of them. Apart from the push type
// of very short cuts nothing is compared; the point is that no read leaves the buffer, which a
// memory checker would report.
TEST(CPushParse, EveryCutOfEveryFixtureStaysInsideTheMessage) {
  for (const Case& c : AllCases()) {
    Relay relay;
    const Bytes message = MessageOf(c.path, c.dwType, c.wClientType >= 99, PayloadOf(c.dwType));
    for (size_t n = 0; n <= message.size(); ++n) {
      // Each cut on a heap block of its own size, so a read past it is caught.
      const Bytes cut(message.begin(), message.begin() + static_cast<long>(n));
      auto parser = MakeParser(c.path);
      parser->Bind(relay.Context(c.wClientType));
      // For n = 0 the pointer may be null, so Decode has to cope with that when the size is 0.
      parser->Decode(cut.data(), static_cast<DWORD>(cut.size()));
      // With fewer than 9 bytes the head is incomplete on every path, and no part of it may show
      // up as a type.
      if (n < 9) {
        EXPECT_EQ(parser->GetPushType(), 0u);
      }
    }
  }
}

// The message has no header. Types 98 and 99 lie on either side of the limit: 98 finds "hello" as
// payload, while 99 takes the same bytes for a header and so finds no message.
TEST(CPushParse, SameBytesAreHeaderOrPayloadByClientType) {
  const Bytes message = Join(Head(CPushParse::kMsg, 0), Message("hello"));
  for (WORD wType : {WORD{40}, WORD{98}, WORD{99}, WORD{120}}) {
    CPushParse_X7Route parser;
    PushParseContext context;
    context.clientType = wType;
    parser.Bind(context);
    parser.Decode(message.data(), static_cast<DWORD>(message.size()));
    EXPECT_EQ(parser.GetPushMsg() != nullptr, wType < 99) << wType;
  }
  // A job without a client (or identity) reads the header too.
  CPushParse_X7Route parser;
  parser.Bind(PushParseContext{});
  parser.Decode(message.data(), static_cast<DWORD>(message.size()));
  EXPECT_EQ(parser.GetPushMsg(), nullptr);
  // An unbound parser decodes nothing at all.
  CPushParse_X7Route unbound;
  unbound.Decode(message.data(), static_cast<DWORD>(message.size()));
  EXPECT_EQ(unbound.GetPushType(), 0u);
}

// Some headers tell the parser to stop after them. Type, option and header values are then still
// available, but the payload behind the header is not read.
TEST(CPushParse, HeaderEndsTheParse) {
  PushParseContext context;
  context.clientType = 120;
  {
    // The extra argument 32 sets this header apart from the one in MessageOf, after which the
    // payload is read.
    const Bytes message = Join(Join(Head(CPushParse::kMsg, 9), RoamHeader(1, 2, "d", 32)), Message("hello"));
    CPushParse_X7Roam parser;
    parser.Bind(context);
    parser.Decode(message.data(), static_cast<DWORD>(message.size()));
    EXPECT_EQ(parser.GetPushType(), CPushParse::kMsg);
    EXPECT_EQ(parser.GetPushOption(), 9u);
    EXPECT_EQ(parser.GetPushMsg(), nullptr);
  }
  {
    // Here the first argument of the header is 1 where MessageOf passes 0. Organisation and user
    // id are still taken from the header before the parse ends.
    const Bytes message = Join(Join(ChainHead(1, CPushParse::kMsg, 9), ChainHeader(1, "")), Message("hello"));
    CPushParse_X7Chain parser;
    parser.Bind(context);
    parser.Decode(message.data(), static_cast<DWORD>(message.size()));
    EXPECT_EQ(parser.GetPushType(), CPushParse::kMsg);
    EXPECT_EQ(parser.GetPushOrgID(), 99u);
    EXPECT_STREQ(parser.GetPushUID(), "chain-uid");
    EXPECT_EQ(parser.GetPushMsg(), nullptr);
  }
}

// The first four hexadecimal digits are the server and the next eight the user, so "00010000001A"
// gives 1 and 0x1A = 26. Missing digits count as zeros on the right, which makes "ABC" the server
// 0xABC0; digits after the twelfth are ignored, and lower case is accepted.
TEST(CPushParse, AccessPointIds) {
  struct IdCase {
    LPCSTR lpszAP;
    DWORD dwServer;
    DWORD dwUser;
  };
  for (const IdCase& c : {IdCase{"00010000001A", 1, 26}, IdCase{"ABC", 0xABC0, 0}, IdCase{"000a0000001b", 10, 27},
                          IdCase{"FFFFFFFFFFFF99", 0xFFFF, 0xFFFFFFFF}, IdCase{"", 0, 0}}) {
    // Both start at 1, so that an expected 0 proves the function wrote it.
    DWORD dwServer = 1;
    DWORD dwUser = 1;
    CPushParse::ParseAccessPointId(c.lpszAP, &dwServer, &dwUser);
    EXPECT_EQ(dwServer, c.dwServer) << c.lpszAP;
    EXPECT_EQ(dwUser, c.dwUser) << c.lpszAP;
  }
}

// The payload names user 26 of server 1. The second round binds the parser as server 2, where a
// user with the same number exists but must not be kicked out.
TEST(CPushParse, KickOutOnlyForThisServersUser) {
  for (DWORD dwServer : {1u, 2u}) {
    CTARpcUserTable table;
    std::vector<DWORD> kicked;
    table.SetRelationNotify([&](LPCSTR lpszEvent, CTARpcUserInfo* p) {
      if (std::strcmp(lpszEvent, "KickOut") == 0) kicked.push_back(p->GetVUserID());
    });
    CTARpcUserTable::NewUser params;
    params.dwRequestedId = 26;
    table.CreateRpcUser(params);
    PushParseContext context;
    // A client type without header is enough here, because the kick-out carries its access point
    // in the payload and the table is given directly.
    context.clientType = 40;
    context.pUsers = &table;
    context.dwServerID = dwServer;
    const Bytes message = Join(Head(CPushParse::kKickOut, 0), KickOut("00010000001A", IPv4Address(1, 2, 3, 4)));
    CPushParse_X7Route parser;
    parser.Bind(context);
    parser.Decode(message.data(), static_cast<DWORD>(message.size()));
    EXPECT_EQ(kicked, dwServer == 1 ? std::vector<DWORD>{26} : std::vector<DWORD>{});
    // The callback refers to kicked, which is destroyed before the table, so the user is removed
    // while both still exist.
    table.RemoveRpcUser(26);
  }
}

TEST(CPushParse, UserManagementNeverFollowsThePushType) {
  // The call bound to transaction id 601 belongs to user 26: a lookup by the push type would
  // wrongly update that user.
  Relay relay;
  CTARpcUserTable::NewUser params;
  params.lpszDevice = "other";
  params.dwServerID = kServerID;
  params.dwRequestedId = 27;
  CTARpcUserInfo* pOther = relay.table.CreateRpcUser(params);
  // Sets the trap: the numbers of the two push types are also valid transaction ids, both leading
  // to user 26.
  relay.table.NewTransID(CPushParse::kUserManage, kUserId);
  relay.table.NewTransID(CPushParse::kSSManage, kUserId);

  const Bytes record = UserRecord("pushed", "u", kServerID, 27);
  // Access point 00070000001B is server 7, user 0x1B = 27, so only the second user may change.
  const Bytes route = Join(Join(Head(CPushParse::kUserManage, 0), RouteHeader("00070000001B", {}, "d")), record);
  CPushParse_X7Route routeParser;
  routeParser.Bind(relay.Context(120));
  routeParser.Decode(route.data(), static_cast<DWORD>(route.size()));
  EXPECT_STREQ(pOther->GetDevice(), "pushed");
  EXPECT_STREQ(relay.pUser->GetDevice(), "olddev");

  // Another server's access point, and roaming pushes, change nobody.
  struct Other {
    Path path;
    Bytes message;
  };
  const Other others[] = {
      {Path::kRoute,
       Join(Join(Head(CPushParse::kUserManage, 0), RouteHeader("00080000001B", {}, "d")),
            UserRecord("foreign", "u", 8, 27))},
      {Path::kRoam,
       Join(Join(Head(CPushParse::kUserManage, 0), RoamHeader(kServerID, 27, "d")), UserRecord("roam", "u", 7, 27))},
      {Path::kRoam, Join(Join(Head(CPushParse::kSSManage, 0), RoamHeader(kServerID, 27, "d")), SSManage(1, 0, 2, 3))},
  };
  // User number 27 exists in this relay, so the first message is held back by its server number 8
  // alone. The two roaming messages name the right server and user and must still have no effect.
  for (const Other& other : others) {
    auto parser = MakeParser(other.path);
    parser->Bind(relay.Context(120));
    parser->Decode(other.message.data(), static_cast<DWORD>(other.message.size()));
  }
  EXPECT_STREQ(pOther->GetDevice(), "pushed");
  EXPECT_EQ(pOther->GetFlags(), 0u);
  EXPECT_STREQ(relay.pUser->GetDevice(), "olddev");
  EXPECT_EQ(relay.pUser->GetFlags(), 0u);
  // The relay's destructor removes only user 26, so the second user is removed here.
  relay.table.RemoveRpcUser(27);
}

// Turns plain arguments into the va_list that GetValue expects; that method stores the values in
// the parser. The arguments are not checked, so their types must be the ones the name calls for.
// False means an unknown name.
bool SetValue(CPushParse& parser, LPCSTR lpszName, ...) {
  va_list args;
  va_start(args, lpszName);
  const bool bKnown = parser.GetValue(lpszName, args);
  va_end(args);
  return bKnown;
}

// The reading counterpart: the arguments are pointers to variables that _get fills in, in the
// order that belongs to the name.
bool GetOption(CPushParse& parser, LPCSTR lpszName, ...) {
  va_list args;
  va_start(args, lpszName);
  const bool bKnown = parser._get(lpszName, args);
  va_end(args);
  return bKnown;
}

// A push type already set by the receiver makes Decode return without touching anything, and
// setting it back to 0 lets the same parser decode again. The message text itself cannot be set
// this way.
TEST(CPushParse, ReceiverStopsTheDecoding) {
  const Bytes message = Join(Head(CPushParse::kMsg, 3), Message("hello"));
  CPushParse_X7Route parser;
  PushParseContext context;
  context.clientType = 40;
  parser.Bind(context);
  ASSERT_TRUE(SetValue(parser, "PushType", 41205));
  parser.Decode(message.data(), static_cast<DWORD>(message.size()));
  EXPECT_EQ(parser.GetPushType(), 41205u);
  EXPECT_EQ(parser.GetPushMsg(), nullptr);
  ASSERT_TRUE(SetValue(parser, "PushType", 0));
  parser.Decode(message.data(), static_cast<DWORD>(message.size()));
  EXPECT_STREQ(parser.GetPushMsg(), "hello");
  EXPECT_FALSE(SetValue(parser, "PushMsg", "x"));
}

TEST(CPushParse, ValuesThroughOptions) {
  PushParseContext context;
  context.clientType = 40;
  const Bytes kick = Join(Head(CPushParse::kKickOut, 0), KickOut("AP1", IPv4Address(192, 168, 0, 9)));
  CPushParse_X7Route kickParser;
  kickParser.Bind(context);
  kickParser.Decode(kick.data(), static_cast<DWORD>(kick.size()));
  LPCSTR lpszAP = nullptr;
  LPCSTR lpszAddress = nullptr;
  LPCVOID pValue = nullptr;
  ASSERT_TRUE(GetOption(kickParser, "PushKickOut", &lpszAP, &lpszAddress, &pValue));
  EXPECT_STREQ(lpszAP, "AP1");
  EXPECT_STREQ(lpszAddress, "192.168.0.9");
  EXPECT_EQ(static_cast<const BYTE*>(pValue)[0], 1);
  int nType = 0;
  ASSERT_TRUE(GetOption(kickParser, "PushType", &nType));
  EXPECT_EQ(nType, 102);
  EXPECT_FALSE(GetOption(kickParser, "NoSuchValue", &nType));

  // An IX push cut after the organisation id keeps the data it had.
  const Bytes ix = Join(Head(CPushParse::kIX, 0), IX(1, 2, 3, ""));
  CPushParse_X7Roam ixParser;
  ixParser.Bind(context);
  const char kKept[] = "kept";
  // The body set as PushTQL is read back as PushBody. The comparison is between pointers, so the
  // parser keeps the caller's address and no copy, and the buffer must outlive its use.
  ASSERT_TRUE(SetValue(ixParser, "PushTQL", static_cast<LPCVOID>(kKept), 4));
  LPCVOID pData = nullptr;
  int nLength = 0;
  ASSERT_TRUE(GetOption(ixParser, "PushBody", &pData, &nLength));
  EXPECT_EQ(pData, kKept);
  EXPECT_EQ(nLength, 4);
  ixParser.Decode(ix.data(), static_cast<DWORD>(ix.size()));
  int nFuncType = 0, nFuncId = 0, nOrg = 0;
  // Both are preset to values the parser must not return, so the null pointer and the 0 below are
  // known to have been written by the call.
  nLength = -1;
  pData = kKept;
  ASSERT_TRUE(GetOption(ixParser, "PushIX", &nFuncType, &nFuncId, &nOrg, &pData, &nLength));
  // The three numbers were sent as 1, 2 and 3, which add up to 6.
  EXPECT_EQ(nFuncType + nFuncId + nOrg, 6);
  EXPECT_EQ(pData, nullptr);
  EXPECT_EQ(nLength, 0);
  // The payload of a TQL push is the rest of the message.
  CPushParse_X7Chain tqlParser;
  tqlParser.Bind(context);
  const Bytes chained = Join(ChainHead(4, CPushParse::kTQL, 0), Message("rows"));
  tqlParser.Decode(chained.data(), static_cast<DWORD>(chained.size()));
  ASSERT_TRUE(GetOption(tqlParser, "PushTQL", &pData, &nLength));
  // Four letters and the terminator make 5 bytes. Stopping on another length keeps the string
  // comparison below inside the data.
  ASSERT_EQ(nLength, 5);
  EXPECT_STREQ(static_cast<LPCSTR>(pData), "rows");
  int nLink = 0;
  ASSERT_TRUE(GetOption(tqlParser, "PushLinkAsyncID", &nLink));
  EXPECT_EQ(nLink, 4);
}

}  // namespace pushparsetest

}  // namespace
