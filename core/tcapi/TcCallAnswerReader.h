#pragma once
// Reads the IX answer of a TC call into the call's result set: the answer's fields (bounded,
// see TcAnswer), the IX text opened as the answer struct of the function (function id + 1)
// with the function type's dictionary, and the merge of the page. A multi-page call then
// asks for the next page while the result set says more exist; a page that brings no rows
// ends the paging, so a server that promises more rows than it sends cannot keep the call
// asking forever.
//
// No locking: it runs inside the job's step under the client lock.

#include "tcapi/TcAnswer.h"

#include <functional>

class CIXCommon;
class CTcDict;
class CTcResultSet;

struct TC_CALL_PAGE {
  TcCallAnswerKind eKind = TcCallAnswerKind::kFunctionCall;
  BYTE bFuncType = 0;
  WORD wFuncId = 0;  // of the request; the answer struct is wFuncId + 1
  CTcDict* pDict = nullptr;  // the job's dictionary reference
  bool bReport = true;  // a negative IX return number completes the job
  // Told of every page once it is merged, with the server value before its fields (0 when
  // the answer has none).
  std::function<void(CIXCommon& ix, DWORD dwServerValue)> merged;
};

class TcCallAnswerReader {
 public:
  // Decodes the answer into pIX (bound to the dictionary, reading the answer's bytes):
  // 2 to go on, 0 with the error the job completes with.
  static int Read(const TcAnswer& answer, const TC_CALL_PAGE& page, CIXCommon* pIX, TC_CALL_ANSWER* pOut,
                  TC_ANSWER_ERROR* pError);
  // One page of a multi-page call merged into the result set; sendNext is asked for the
  // next page. 1 when it was sent, 2 when the call is whole, 0 with the error.
  static int ReadPage(const TcAnswer& answer, const TC_CALL_PAGE& page, CTcResultSet& result, bool bFirstPage,
                      const std::function<bool()>& sendNext, TC_ANSWER_ERROR* pError);
};
