/*
 * Writes a complete call request into the shared buffer. TcBuildCallRequest computes where the IX
 * text starts, zeroes and fills the fixed block before it, then lets a CIXCommon write the
 * parameters and the items straight into the buffer. The length field is filled last, once the
 * text is closed. The fillers each add one group of items and report the writer's fatal-error
 * state, which the builder checks once at the end rather than after each filler.
 */
#include "tcapi/TcCallRequest.h"

#include "clib/ClibNumberText.h"
#include "ix/CIXCommon.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcParameterSet.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kOverflowText = "参数太多或者太长,导致缓冲区溢出。";

// Bytes before the function type in the fixed block: the client check's start-up time and
// entry, a simple call's entry, a function call's zero byte.
DWORD PrefixSize(TcCallKind eKind) {
  switch (eKind) {
  case TcCallKind::kClientCheck: return 6;
  case TcCallKind::kSimpleCall: return 2;
  case TcCallKind::kFunctionCall: return 1;
  }
  return 0;
}

std::string VersionText(WORD wVersion, WORD wBuild) {
  char text[32];
  clibFormatVersion(wVersion, wBuild, text, sizeof(text));
  return text;
}

// Machine information goes only with a few functions: type 0 with 98, 100 or 112, and type 1 with
// 800 or 804. A nonzero request option turns it off for them too.
bool WantsMachineInfo(BYTE bFuncType, WORD wFuncId, const TC_CALL_ITEMS& items) {
  if (items.bRequestOption != 0) return false;
  if (bFuncType == 0) return wFuncId == 98 || wFuncId == 100 || wFuncId == 112;
  if (bFuncType == 1) return wFuncId == 800 || wFuncId == 804;
  return false;
}

void SetRelogAndSubKind(CIXCommon& ix, const TC_CALL_ITEMS& items) {
  ix.SetItemLongValue(1214, items.bRelogin ? 1 : 0);
  ix.SetItemLongValue(1216, items.bCliSubKind);
}

// The login user of the session: the last client's when the login answer left type 255.
void LoginUser(const TC_CALL_ITEMS& items, BYTE* pbType, std::string* pUid) {
  if (items.bLoginUidType == 255) {
    *pbType = items.bUidType;
    *pUid = items.strUid;
  } else {
    *pbType = items.bLoginUidType;
    *pUid = items.strLoginUid;
  }
}

}  // namespace

// A code that is not listed for its kind gets no block: 3021 gives 2 bytes for a function call but
// 0 for a simple call.
DWORD TcCallCodeBlockSize(TcCallKind eKind, WORD wCode) {
  switch (eKind) {
  case TcCallKind::kClientCheck: return wCode == 3020 ? 2 : wCode == 3017 ? 32 : 0;
  case TcCallKind::kSimpleCall: return wCode == 3019 ? 2 : 0;
  case TcCallKind::kFunctionCall: return wCode == 3021 ? 2 : wCode == 3018 ? 32 : 0;
  }
  return 0;
}

// The builder's writes must match this sum. A client check with code 3017 has 6 + 26 + 32 = 64
// bytes between the header and the length field; a function call with code 4000 has 1 + 26 + 0 =
// 27.
DWORD TcCallLengthOffset(TcCallKind eKind, WORD wCode) {
  // Prefix, type (1), id (2), branch (4), hardware (6), address (4), serial (4), version (2),
  // three zero bytes, then the code block.
  return TcRequestBuffer::kHeaderSize + PrefixSize(eKind) + 26 + TcCallCodeBlockSize(eKind, wCode);
}

bool TcFillCommonItems(CIXCommon& ix, BYTE bFuncType, WORD wFuncId, const TC_CALL_ITEMS& items) {
  ix.SetItemLongValue(1206, items.bCliKind);
  ix.SetItemValue(1203, VersionText(items.wClientVersion, items.wClientBuild).c_str());
  ix.SetItemValue(1251, items.strText5.empty() ? TC_CALL_ITEMS::kBuildTag : items.strText5.c_str());
  if (bFuncType == 0 && wFuncId == 106) ix.SetItemValue(1248, items.strLoginText.c_str());
  if (WantsMachineInfo(bFuncType, wFuncId, items)) {
    ix.SetItemValue(1235, items.strMachineInfo.c_str());
    if (!items.strMobileInfo.empty()) ix.SetItemValue(1292, items.strMobileInfo.c_str());
  }
  return ix.GetFatalError() == 0;
}

// The same login values go under different item ids: struct 98 takes 1236 to 1239, struct 100
// takes 120, 134, 125, 123 and 138. Another struct id gets only the login text, the re-login mark
// and the sub-kind.
bool TcFillLoginItems(CIXCommon& ix, WORD wStructId, const TC_CALL_ITEMS& items) {
  if (wStructId == 98) {
    ix.SetItemLongValue(1236, items.bUidType);
    ix.SetItemValue(1237, items.strUid.c_str());
    ix.SetItemValue(1238, items.password.c_str(), true);
    ix.SetItemValue(1239, items.secondSecret.c_str(), true);
  } else if (wStructId == 100) {
    ix.SetItemValue(120, items.strUid.c_str());
    ix.SetItemValue(134, items.password.c_str(), true);
    ix.SetItemLongValue(125, items.bUidType);
    ix.SetItemValue(123, items.strUid.c_str());
    ix.SetItemValue(138, items.secondSecret.c_str(), true);
  }
  ix.SetItemValue(1248, items.strLoginText.c_str());
  SetRelogAndSubKind(ix, items);
  return ix.GetFatalError() == 0;
}

// Complete by itself, so it sets 1206, 1203 and 1251 even though the builder has already run
// TcFillCommonItems. Here the version text is made with build 0, and machine information depends
// on the request option alone, not on the function id.
bool TcFillSimpCallItems(CIXCommon& ix, const TC_CALL_ITEMS& items) {
  ix.SetItemLongValue(1206, items.bCliKind);
  ix.SetItemValue(1203, VersionText(items.wClientVersion, 0).c_str());
  ix.SetItemValue(1251, items.strText5.empty() ? TC_CALL_ITEMS::kBuildTag : items.strText5.c_str());
  ix.SetItemValue(1248, items.strLoginText.c_str());
  if (items.bRequestOption == 0) ix.SetItemValue(1235, items.strMachineInfo.c_str());
  ix.SetItemLongValue(1236, items.bUidType);
  ix.SetItemValue(1237, items.strUid.c_str());
  ix.SetItemValue(1238, items.password.c_str(), true);
  ix.SetItemValue(1239, items.secondSecret.c_str(), true);
  SetRelogAndSubKind(ix, items);
  return ix.GetFatalError() == 0;
}

// The user comes from LoginUser, so a login type of 255 falls back to the last client's type and
// id; the same id fills both 120 and 123.
bool TcFillSessionItems(CIXCommon& ix, const TC_CALL_ITEMS& items) {
  BYTE bType = 0;
  std::string uid;
  LoginUser(items, &bType, &uid);
  ix.SetItemValue(120, uid.c_str());
  ix.SetItemValue(134, items.password.c_str(), true);
  ix.SetItemValue(121, "");
  ix.SetItemLongValue(125, bType);
  ix.SetItemValue(123, uid.c_str());
  ix.SetItemValue(138, items.secondSecret.c_str(), true);
  ix.SetItemValue(110, items.strField110.c_str());
  return ix.GetFatalError() == 0;
}

bool TcFillPasswordItems(CIXCommon& ix, const TC_CALL_ITEMS& items) {
  BYTE bType = 0;
  std::string uid;
  LoginUser(items, &bType, &uid);
  ix.SetItemValue(800, uid.c_str());
  ix.SetItemValue(120, uid.c_str());
  ix.SetItemValue(134, items.password.c_str(), true);
  ix.SetItemValue(110, items.strField110.c_str());
  // The cache and cookie items are added only when a cache is bound; the builder binds the
  // dictionary's.
  if (ix.GetCache() != nullptr) ix.SetCacheAndCookiesItems();
  return ix.GetFatalError() == 0;
}

TC_CALL_BUILT TcBuildCallRequest(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v, CTcDict& dict,
                                 const TC_CALL_REQUEST& req, const TC_CALL_ITEMS& items) {
  TC_CALL_BUILT out;
  const DWORD dwLengthAt = TcCallLengthOffset(req.eKind, req.wCode);
  const DWORD dwIxAt = dwLengthAt + 4;
  // Leaves at least one byte for the text after the one held back below, and keeps the unsigned
  // subtraction there from wrapping. With the text at 100, a size of 101 is refused and 102 gives
  // the writer 1 byte.
  if (buf.Size() <= dwIxAt + 1) {
    out.dwErrCode = 10008;
    out.strError = kOverflowText;
    return out;
  }
  // Clears everything up to the text, so the zero bytes of the layout, such as a function call's
  // prefix, need no write of their own and nothing of an earlier request remains.
  buf.Zero(TcRequestBuffer::kHeaderSize, dwIxAt - TcRequestBuffer::kHeaderSize);

  DWORD at = TcRequestBuffer::kHeaderSize;
  if (req.eKind == TcCallKind::kClientCheck) {
    buf.Put32(at, req.dwServerStartup);
    buf.Put16(at + 4, v.wEntry);
  } else if (req.eKind == TcCallKind::kSimpleCall) {
    buf.Put16(at, v.wEntry);
  }
  at += PrefixSize(req.eKind);
  buf.Put8(at, req.bFuncType);
  buf.Put16(at + 1, req.wFuncId);
  buf.Put32(at + 3, v.dwLoginBranch);
  buf.PutBytes(at + 7, v.abMac, 6);
  buf.PutBytes(at + 13, v.abIpv4, 4);
  buf.Put32(at + 17, req.dwCallSerial);
  buf.Put16(at + 21, dict.GetDict().GetVersion());
  // The code block starts at +26, after the version at +21 and three zero bytes, so this is its
  // second byte.
  if (TcCallCodeBlockSize(req.eKind, req.wCode) == 2) buf.Put8(at + 27, 2);  // the block is 0, 2

  CIXCommon ix(&dict.GetDict(), &dict.GetCache());
  if (!ix.CreateStructToNodeWrite(req.wFuncId, buf.Data() + dwIxAt, buf.Size() - dwIxAt - 1)) {
    out.dwErrCode = 10007;
    char text[160];
    std::snprintf(text, sizeof(text), "创建数据字典实例(%d-%d)失败，当前功能不被支持。", req.bFuncType, req.wFuncId);
    out.strError = text;
    return out;
  }

  bool ok = true;
  if (req.pCallerParams != nullptr) ok = req.pCallerParams->ExportToIX(&ix);
  // The export stands before "&& ok" so that the job's own parameters are written even when the
  // caller's export answered false.
  if (req.pOwnParams != nullptr) ok = req.pOwnParams->ExportToIX(&ix) && ok;
  const bool bOverflow = (req.pCallerParams != nullptr && req.pCallerParams->IsOverflow()) ||
      (req.pOwnParams != nullptr && req.pOwnParams->IsOverflow());
  if (bOverflow || ix.GetFatalError() != 0) {
    out.dwErrCode = 10008;
    out.strError = kOverflowText;
    return out;
  }
  (void)ok;  // a field the struct lacks is left out, as the dictionary decides
  out.bPageFlag = req.eKind == TcCallKind::kFunctionCall && req.pCallerParams != nullptr &&
      req.pCallerParams->GetLong(1226, 0) != 0;

  TcFillCommonItems(ix, req.bFuncType, req.wFuncId, items);
  if (req.eKind == TcCallKind::kClientCheck) {
    TcFillLoginItems(ix, req.wFuncId, items);
  } else if (req.eKind == TcCallKind::kSimpleCall) {
    TcFillSimpCallItems(ix, items);
  } else if (req.bFuncType == 0 && (req.wFuncId == 98 || req.wFuncId == 100)) {
    // Only function type 0 has the special cases: type 0 with 112 gets session items, while type 1
    // with 112 falls through to the password items.
    TcFillLoginItems(ix, req.wFuncId, items);
  } else if (req.bFuncType == 0 && req.wFuncId == 112) {
    TcFillSessionItems(ix, items);
  } else {
    TcFillPasswordItems(ix, items);
  }
  // The page position is sent only if the struct has field 1207, and is cut to 259 bytes.
  if (req.eKind == TcCallKind::kFunctionCall && ix.GetFieldInfoByID(1207) != nullptr) {
    ix.SetItemValue(1207, req.strPagePosition.substr(0, 259).c_str());
  }
  if (req.beforeEnd && !req.beforeEnd(ix)) return out;

  const BYTE* pAttach = req.pOwnParams != nullptr ? req.pOwnParams->GetAttachPtr() : nullptr;
  const DWORD dwAttach = req.pOwnParams != nullptr ? req.pOwnParams->GetAttachLen() : 0;
  // The row must be ended before the attachment and the record end are added. The fatal-error test
  // also catches an overflow in any of the fillers above, whose results were not looked at.
  if (!ix.AddEOL() || !ix.SetAttachAndEOR(pAttach, dwAttach) || ix.GetFatalError() != 0) {
    out.dwErrCode = 10008;
    out.strError = kOverflowText;
    return out;
  }
  out.dwIxSize = ix.GetIXSize();
  buf.Put32(dwLengthAt, out.dwIxSize);
  // Counts from the code block on, without the fixed block, and takes the text as at least 1 byte:
  // code 3021 with 500 bytes of text gives 2 + 4 + 500 = 506, with none 7.
  out.dwBodyLength = TcCallCodeBlockSize(req.eKind, req.wCode) + 4 + std::max<DWORD>(1, out.dwIxSize);
  return out;
}
