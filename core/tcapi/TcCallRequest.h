#pragma once
// The IX requests of TC calls: the client check (login), simple calls and function calls.
// Each is a fixed block, the code block the peer's request code asks for, the IX length and
// the IX text written in place with the function type's dictionary: the caller's parameters,
// the job's own parameters, then the items every request of its kind carries (identity,
// machine information, login secrets, session values). The IX text never runs past the
// request buffer; an oversized request fails with 10008 and a function the dictionary does
// not know with 10007, both leaving nothing to send.
//
// Secrets reach the builder in platform::Secret texts that the caller lets go after the
// build; they are written only as secure (enciphered) IX items.

#include "foundation/Secret.h"
#include "tcapi/TcRequestBody.h"

#include <functional>
#include <string>

class CIXCommon;
class CTcDict;
class CTcParameterSet;

enum class TcCallKind { kClientCheck, kSimpleCall, kFunctionCall };

// What the item fillers write; the job gathers it from its client and model.
struct TC_CALL_ITEMS {
  static constexpr const char* kBuildTag = "5,Jan 12 2021,10:05:33,std.macosx.x64.shared";

  BYTE bCliKind = 0;
  BYTE bCliSubKind = 255;
  WORD wClientVersion = 0;
  WORD wClientBuild = 0;
  std::string strText5;  // client text 5 of the last client
  std::string strLoginText;  // the 1,024-byte login text
  std::string strField110;  // the 16-byte text of answer field 110
  std::string strMachineInfo;
  std::string strMobileInfo;
  BYTE bRequestOption = 0;  // the model's: no machine information
  BYTE bUidType = 8;  // the last client's
  std::string strUid;
  BYTE bLoginUidType = 8;  // what the login answer reported
  std::string strLoginUid;
  platform::Secret<std::string> password;  // protected value 1
  platform::Secret<std::string> secondSecret;  // protected value 0
  bool bRelogin = false;  // a re-login job or a client in state 5
};

struct TC_CALL_REQUEST {
  TcCallKind eKind = TcCallKind::kFunctionCall;
  WORD wCode = 4000;  // the peer's request code for the kind
  BYTE bFuncType = 0;
  WORD wFuncId = 0;
  DWORD dwCallSerial = 0;
  DWORD dwServerStartup = 0;  // client check
  const CTcParameterSet* pCallerParams = nullptr;  // the client's default set for a check
  const CTcParameterSet* pOwnParams = nullptr;  // the job's own set (its attachment too)
  std::string strPagePosition;  // field 1207 of function calls
  // Runs after the items, before the row ends (the call trace); false stops the build
  // with the job's own error.
  std::function<bool(CIXCommon&)> beforeEnd;
};

struct TC_CALL_BUILT {
  DWORD dwBodyLength = 0;  // 0 when nothing is to be sent
  DWORD dwIxSize = 0;
  DWORD dwErrCode = 0;  // 10007, 10008, or 0 (a stop by beforeEnd leaves it 0)
  std::string strError;
  bool bPageFlag = false;  // the caller's field 1226 asks for paging
};

// Where the IX length of a request sits (after the fixed block and the code block).
DWORD TcCallLengthOffset(TcCallKind eKind, WORD wCode);
// The size of the code block for the kind and request code.
DWORD TcCallCodeBlockSize(TcCallKind eKind, WORD wCode);

TC_CALL_BUILT TcBuildCallRequest(TcRequestBuffer& buf, const TC_REQUEST_VALUES& v, CTcDict& dict,
                                 const TC_CALL_REQUEST& req, const TC_CALL_ITEMS& items);

// The item fillers, exposed for the checks of what each request carries.
bool TcFillCommonItems(CIXCommon& ix, BYTE bFuncType, WORD wFuncId, const TC_CALL_ITEMS& items);
bool TcFillLoginItems(CIXCommon& ix, WORD wStructId, const TC_CALL_ITEMS& items);
bool TcFillSimpCallItems(CIXCommon& ix, const TC_CALL_ITEMS& items);
bool TcFillSessionItems(CIXCommon& ix, const TC_CALL_ITEMS& items);
bool TcFillPasswordItems(CIXCommon& ix, const TC_CALL_ITEMS& items);
