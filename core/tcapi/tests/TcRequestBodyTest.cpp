/*
 * Checks the bytes the request writers put into a buffer for a TC server, field by field at fixed
 * offsets, along with the header values and the option word. Bodies start at offset 12, and a
 * writer returns the body length, or 0 when the request does not fit. The inputs have recognisable
 * bytes, so a misplaced field or a wrong byte order shows. Optional parts depend on the server's
 * capabilities or the peer kind, and the extensions are read back through CPolymer.
 */
#include "tcapi/TcRequestBody.h"

#include "ix/CPolymer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A field expected at an offset of the request buffer (little-endian number or bytes).
struct Field {
  // Counted from the start of the buffer, not from the start of the body.
  DWORD dwOffset;
  DWORD dwSize;
  std::vector<BYTE> bytes;
};

// The least significant byte comes first, so Num(16, 3, 0x070809) expects the bytes 9, 8, 7.
Field Num(DWORD dwOffset, DWORD dwSize, UINT64 value) {
  Field f{dwOffset, dwSize, {}};
  for (DWORD i = 0; i < dwSize; ++i) f.bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
  return f;
}

Field Fill(DWORD dwOffset, DWORD dwSize, BYTE b) { return Field{dwOffset, dwSize, std::vector<BYTE>(dwSize, b)}; }

// abMac counts up from 0x50 and abIpv4 from 0x60, so a single byte tells which of the two was
// written at an offset.
TC_REQUEST_VALUES Values() {
  TC_REQUEST_VALUES v;
  v.wEntry = 0x0102;
  v.dwLoginBranch = 0x11223344;
  for (int i = 0; i < 6; ++i) v.abMac[i] = static_cast<BYTE>(0x50 + i);
  for (int i = 0; i < 4; ++i) v.abIpv4[i] = static_cast<BYTE>(0x60 + i);
  v.wClientType = 14;
  v.wClientVersion = 0x060C;
  v.wClientBuild = 33;
  v.dwBranchValue1 = 0xA1A2A3A4;
  v.dwTableValue = 0xB1B2B3B4;
  v.nConnectMode = 2;
  return v;
}

// Compares the returned length and the listed fields of each request. The heartbeat's last field
// ends at 24 + 5 = 29, which is 12 plus its body of 17.
TEST(RequestBody, FixedLayoutsOfTheControlRequests) {
  const TC_REQUEST_VALUES v = Values();
  BYTE abDigest[16];
  for (int i = 0; i < 16; ++i) abDigest[i] = static_cast<BYTE>(0x70 + i);
  TC_DICT_INFO_REQUEST dict;
  for (int i = 0; i < 16; ++i) dict.abConfigsDigest[i] = 0xC0;
  // Each digest gets its own fill byte, so its place proves the order: digest t belongs at 40 + 16
  // * t, which puts the last one, 0xD5, at 120.
  for (int t = 0; t < 6; ++t) {
    for (int i = 0; i < 16; ++i) dict.abDigests[t][i] = static_cast<BYTE>(0xD0 + t);
  }
  dict.adwLengths[0] = 1000;
  dict.adwLengths[1] = 2000;
  dict.adwLengths[2] = 3000;
  const std::vector<BYTE> raw = {9, 8, 7};
  // With this capability the three lengths are written from 136 on; without it the same twelve
  // bytes must be 0.
  TC_SERVER_CAPS lengths;
  lengths.bDictLengths = true;

  struct Case {
    const char* name;
    std::function<DWORD(TcRequestBuffer&)> write;
    DWORD dwBodyLength;
    std::vector<Field> fields;
  };
  // The lambdas hold references to the inputs above, so those must stay alive and unchanged until
  // the loop has run. A raw call puts a four-byte count before its data, which is why three bytes
  // make a body of 7.
  const std::vector<Case> cases = {
      {"3001 heartbeat",
       [&](TcRequestBuffer& b) { return TcWriteHeartBeat(b, v); },
       17,
       {Num(12, 4, 0x11223344), Num(16, 4, 0xB1B2B3B4), Num(20, 4, 0xA1A2A3A4), Fill(24, 5, 0)}},
      {"3000 load probe",
       [&](TcRequestBuffer& b) { return TcWriteLoadProbe(b, v); },
       48,
       {Fill(12, 40, 0), Num(52, 4, 2), Num(56, 4, 0)}},
      {"3010 branch load probe",
       [&](TcRequestBuffer& b) { return TcWriteBranchLoadProbe(b, v); },
       48,
       {Num(12, 2, 0x0102), Fill(14, 36, 0), Num(50, 2, 0), Num(52, 4, 2), Num(56, 4, 0)}},
      {"3003 version check",
       [&](TcRequestBuffer& b) { return TcWriteVersionCheck(b, v); },
       10,
       {Num(12, 2, 14), Num(14, 2, 0x060C), Num(16, 2, 33), Num(18, 4, 7)}},
      {"3004 location", [&](TcRequestBuffer& b) { return TcWriteLocation(b); }, 2, {Num(12, 2, 0)}},
      {"3008 system notice", [&](TcRequestBuffer& b) { return TcWriteSystemNotice(b); }, 1, {Num(12, 1, 0)}},
      {"3009 branch notice",
       [&](TcRequestBuffer& b) { return TcWriteBranchNotice(b, v); },
       4,
       {Num(12, 4, 0x11223344)}},
      {"3007 without lengths",
       [&](TcRequestBuffer& b) { return TcWriteDictInfo(b, v, dict, TC_SERVER_CAPS()); },
       120,
       {Num(12, 4, 0x11223344), Num(16, 4, 5), Num(20, 4, 0xA1A2A3A4), Fill(24, 16, 0xC0), Fill(40, 16, 0xD0),
        Fill(120, 16, 0xD5), Fill(136, 12, 0)}},
      {"3007 with lengths",
       [&](TcRequestBuffer& b) { return TcWriteDictInfo(b, v, dict, lengths); },
       132,
       {Fill(104, 16, 0xD4), Num(136, 4, 1000), Num(140, 4, 2000), Num(144, 4, 3000)}},
      {"3014 dictionary piece",
       [&](TcRequestBuffer& b) { return TcWriteDictPiece(b, v, 2, abDigest, 10000, 4000); },
       29,
       {Num(12, 4, 0x11223344), Num(16, 1, 2), Field{17, 16, std::vector<BYTE>(abDigest, abDigest + 16)},
        Num(33, 4, 10000), Num(37, 4, 4000)}},
      {"raw call",
       [&](TcRequestBuffer& b) { return TcWriteRawCall(b, raw); },
       7,
       {Num(12, 4, 3), Num(16, 3, 0x070809)}},
      {"raw call of one byte",
       [&](TcRequestBuffer& b) { return TcWriteRawCall(b, std::span<const BYTE>(raw).first(1)); },
       5,
       {Num(12, 4, 1), Num(16, 1, 9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcRequestBuffer buf(TcRequestBuffer::kSmallSize);
    // The filler is not 0, so a writer that skips a field meant to be 0 leaves 0xEE there and the
    // comparison fails.
    for (DWORD i = 0; i < buf.Size(); ++i) buf.Put8(i, 0xEE);  // every written byte must be set
    EXPECT_EQ(c.write(buf), c.dwBodyLength);
    for (const Field& f : c.fields) {
      EXPECT_EQ(std::vector<BYTE>(buf.Data() + f.dwOffset, buf.Data() + f.dwOffset + f.dwSize), f.bytes)
          << "at " << f.dwOffset;
    }
  }
}

TEST(RequestBody, HeaderValuesByRequest) {
  // The client check keeps the code it is given, while the key exchange below turns the 0 it is
  // given into its own 3005.
  const TC_REQUEST_HEAD check = TcRequestHead(TcRequest::kClientCheck, 3020, 1);
  EXPECT_EQ(check.dwTransKind, 7u);
  EXPECT_EQ(check.wCode, 3020);
  EXPECT_EQ(check.bExtLength, 32);
  EXPECT_EQ(check.bEncType, 1);
  const TC_REQUEST_HEAD key = TcRequestHead(TcRequest::kKeyExchange, 0, 1);
  EXPECT_EQ(key.wCode, 3005);
  EXPECT_EQ(key.bExtLength, 2);
  EXPECT_EQ(key.bEncType, 0);  // only calls and dictionary requests take the client flag
  // The fourth argument ends up as dwTransKind of the call.
  EXPECT_EQ(TcRequestHead(TcRequest::kFunctionCall, 4000, 1, 12).dwTransKind, 12u);
  EXPECT_EQ(TcRequestHead(TcRequest::kHeartBeat, 0, 1).dwOptions, 16u);
  EXPECT_EQ(TcRequestHead(TcRequest::kSimpleCall, 3013, 0).dwOptions, 32u);
}

TEST(RequestBody, OptionWordOfTheServerInformation) {
  TC_OPTION_WORD_INPUT in;
  in.wClientType = 14;
  EXPECT_EQ(TcServerInfoOptionWord(in), 0x1D2001DBu);
  // Client option bit 0 takes bit 21 out of the word, so the upper half goes from 0x1D20 to
  // 0x1D00.
  in.dwClientOptions = 1;
  EXPECT_EQ(TcServerInfoOptionWord(in), 0x1D0001DBu);
  // Bit 23 needs the model switch, a login job and client option bit 1 together.
  in.dwClientOptions = 2;
  EXPECT_EQ(TcServerInfoOptionWord(in), 0x1D2001DBu);
  in.bLoginJob = true;
  EXPECT_EQ(TcServerInfoOptionWord(in), 0x1DA001DBu);
  // Without client option bit 1, bit 23 goes off again although bLoginJob is still set. Together
  // the new inputs turn the top byte from 0x1D into 0xEF: bits 25, 29, 30 and 31 come on and bit
  // 28 goes off.
  in.dwClientOptions = 4;
  in.bGlobalOption = 1;
  in.bOptionBit31 = 1;
  in.dwReqFlagBits = 2;
  EXPECT_EQ(TcServerInfoOptionWord(in), 0xEF2001DBu);
}

TEST(RequestBody, ServerInformationCarriesTablesAndExtension) {
  TC_SERVER_INFO_REQUEST req;
  req.option.wClientType = 14;
  // The distinct fill bytes show that the three digests do not lie together: the first two are at
  // 16 and 32, the third at 84, behind the key digest and the table value.
  for (int t = 0; t < 3; ++t) std::fill(std::begin(req.abTableDigests[t]), std::end(req.abTableDigests[t]), 0x10 + t);
  std::fill(std::begin(req.abKeyDigest), std::end(req.abKeyDigest), 0x20);
  req.dwTableValue = 77;
  req.nPeerKind = 2;
  req.strProduct = "P";
  req.strTag1 = "a";
  req.strTag2 = "b";
  TcRequestBuffer buf(TcRequestBuffer::kSmallSize);
  const DWORD dwBody = TcWriteServerInfo(buf, req);
  const BYTE* p = buf.Data();
  EXPECT_EQ(p[16], 0x10);
  EXPECT_EQ(p[32], 0x11);
  EXPECT_EQ(p[48], 0x20);
  EXPECT_EQ(p[80], 77);
  EXPECT_EQ(p[84], 0x12);
  // The extension's length is a little-endian word at 100 and its bytes start at 104, so the body
  // is 104 - 12 = 92 bytes plus the extension.
  const DWORD dwExt = p[100] | (p[101] << 8);
  EXPECT_EQ(dwBody, 92 + dwExt);
  CPolymer poly;
  ASSERT_TRUE(poly.Create(buf.Data() + 104, buf.Size() - 105, dwExt));
  // Starts at a value other than the expected one, so the check proves that GetItem stored
  // something.
  BYTE bMode = 9;
  EXPECT_EQ(poly.GetItem(6, &bMode, 1), 1);
  EXPECT_EQ(bMode, 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(poly.GetItemPtr(14)), ",,");
  EXPECT_STREQ(reinterpret_cast<const char*>(poly.GetItemPtr(18)), "a,b");
  EXPECT_STREQ(reinterpret_cast<const char*>(poly.GetItemPtr(11)), "P");
  DWORD dwMagic = 0;
  poly.GetItem(7, &dwMagic, 4);
  EXPECT_EQ(dwMagic, 505u);

  // For peer kind 1 the body ends at 12 + 72 = 84, before the third table digest and the
  // extension.
  req.nPeerKind = 1;
  EXPECT_EQ(TcWriteServerInfo(buf, req), 72u);
}

TEST(RequestBody, KeyExchangeLengthFollowsTheServerCapabilities) {
  const TC_REQUEST_VALUES v = Values();
  TC_KEY_EXCHANGE_REQUEST req;
  req.bWithKey = true;
  std::fill(std::begin(req.abKeyBlock), std::end(req.abKeyBlock), 0x4B);
  std::fill(std::begin(req.abDictDigests[0]), std::end(req.abDictDigests[0]), 0x30);
  std::fill(std::begin(req.abDictDigests[1]), std::end(req.abDictDigests[1]), 0x31);
  req.strQsid = "QS";
  req.strPid = "PID";
  req.wInetPort = 0x1234;
  TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
  // The capabilities are switched on one after another in the same object. The second digest adds
  // its 16 bytes, 570 to 586, and the key extension then adds a part of variable length, announced
  // at 600.
  TC_SERVER_CAPS caps;
  EXPECT_EQ(TcWriteKeyExchange(buf, v, req, caps), 570u);
  caps.bSecondDigest = true;
  EXPECT_EQ(TcWriteKeyExchange(buf, v, req, caps), 586u);
  caps.bKeyExtension = true;
  const DWORD dwBody = TcWriteKeyExchange(buf, v, req, caps);
  const BYTE* p = buf.Data();
  const DWORD dwExt = p[600] | (p[601] << 8);
  EXPECT_EQ(dwBody, 590 + dwExt);
  EXPECT_EQ(p[12] | (p[13] << 8), 0x0102);
  // The four bytes of abIpv4 at 14 are followed by the six of abMac at 18, which puts the client
  // type at 24.
  EXPECT_EQ(p[14], 0x60);
  EXPECT_EQ(p[18], 0x50);
  EXPECT_EQ(p[24], 14);
  EXPECT_EQ(p[30], 1);
  // A block of 516 bytes from 36 on has its last byte at 36 + 515 = 551, so 552 is the first byte
  // that must not hold the key.
  EXPECT_EQ(p[34] | (p[35] << 8), 516);
  EXPECT_EQ(p[36], 0x4B);
  EXPECT_EQ(p[551], 0x4B);
  EXPECT_EQ(p[552], 0);
  EXPECT_EQ(p[568], 0x30);
  EXPECT_EQ(p[584], 0x31);
  CPolymer poly;
  ASSERT_TRUE(poly.Create(buf.Data() + 604, buf.Size() - 605, dwExt));
  EXPECT_STREQ(reinterpret_cast<const char*>(poly.GetItemPtr(0)), "QS");
  EXPECT_STREQ(reinterpret_cast<const char*>(poly.GetItemPtr(1)), "PID");
  EXPECT_FALSE(poly.HasItem(3));
  EXPECT_EQ(poly.GetItemLen(17), 18);

  // Without a key the block and its length are zero.
  req.bWithKey = false;
  // The buffer still holds the key from the write before, so the writer has to clear these bytes
  // itself. p still points into the same buffer, and the combined value is 0 only if each of the
  // four bytes is.
  TcWriteKeyExchange(buf, v, req, caps);
  EXPECT_EQ(p[30] | p[34] | p[35] | p[36], 0);
}

TEST(RequestBody, WritersNeverRunPastTheBuffer) {
  const TC_REQUEST_VALUES v = Values();
  // Twenty bytes leave 8 after offset 12, too few for even the heartbeat's 17, and the answer must
  // be 0 rather than a partial length.
  TcRequestBuffer tiny(20);
  EXPECT_EQ(TcWriteHeartBeat(tiny, v), 0u);
  EXPECT_EQ(TcWriteLoadProbe(tiny, v), 0u);
  EXPECT_EQ(TcWriteKeyExchange(tiny, v, TC_KEY_EXCHANGE_REQUEST(), TC_SERVER_CAPS()), 0u);
  EXPECT_EQ(TcWriteServerInfo(tiny, TC_SERVER_INFO_REQUEST()), 0u);
  TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
  // The edge is one byte wide: 4079 bytes and the four-byte count make 4083 and end at 4095, while
  // 4080 would end at 4096 and is refused.
  const std::vector<BYTE> block(4080, 1);
  EXPECT_EQ(TcWriteRawCall(buf, block), 0u);
  EXPECT_EQ(TcWriteRawCall(buf, std::span<const BYTE>(block).first(4079)), 4083u);
}

}  // namespace
