/*
 * Turns a received call answer into IX fields and merges its rows into a result set. Read does the
 * decoding and error mapping for a single answer; ReadPage runs it per page, merges, tells the
 * observer and decides whether to ask for more. Both return 0 only with *pError filled.
 */
#include "tcapi/TcCallAnswerReader.h"

#include "ix/CIXCommon.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcResultSet.h"

#include <cstdio>

int TcCallAnswerReader::Read(const TcAnswer& answer, const TC_CALL_PAGE& page, CIXCommon* pIX, TC_CALL_ANSWER* pOut,
                             TC_ANSWER_ERROR* pError) {
  if (!TcReadCallAnswer(answer, page.eKind, pOut, pError)) return 0;
  const WORD wAnswerId = static_cast<WORD>(page.wFuncId + 1);
  // The text is read up to its NUL when it was sent with one.
  DWORD dwLength = static_cast<DWORD>(pOut->ix.size());
  if (dwLength > 0 && pOut->ix[dwLength - 1] == 0) --dwLength;
  // A missing dictionary fails like an unknown struct. Otherwise the comma expression binds
  // dictionary and cache first, as the struct is looked up through them.
  if (page.pDict == nullptr ||
      (pIX->SetDict(&page.pDict->GetDict()), pIX->SetCache(&page.pDict->GetCache()),
       !pIX->CreateStructToNodeRead(wAnswerId, pOut->ix.data(), dwLength))) {
    char text[160];
    std::snprintf(text, sizeof(text), "创建数据字典实例(%d-%d)失败，当前功能不被支持。", page.bFuncType, wAnswerId);
    *pError = {7, 10009, text};
    return 0;
  }
  const int nReturn = pIX->GetReturnNo();
  if (nReturn < 0 && page.bReport) {
    char text[1024];
    pIX->GetErrmsg(text, sizeof(text));
    *pError = {6, static_cast<DWORD>(nReturn), text};
    return 0;
  }
  return 2;
}

int TcCallAnswerReader::ReadPage(const TcAnswer& answer, const TC_CALL_PAGE& page, CTcResultSet& result,
                                 bool bFirstPage, const std::function<bool()>& sendNext, TC_ANSWER_ERROR* pError) {
  CIXCommon ix(nullptr, nullptr);
  TC_CALL_ANSWER fields;
  TC_CALL_PAGE quiet = page;
  // Reporting is held back here so that a page with a negative return number is still merged and
  // shown to the observer; the result set's own number is judged afterwards.
  quiet.bReport = false;
  if (Read(answer, quiet, &ix, &fields, pError) != 2) return 0;
  int nRows = 0;
  const bool bMerged = result.MergeAnswer(&ix, bFirstPage, &nRows);
  if (page.merged) page.merged(ix, fields.bHasServerValue ? fields.dwServerValue : 0);
  if (result.GetReturnNo() < 0) {
    if (!page.bReport) return 2;
    char text[1024];
    result.GetErrmsg(text, sizeof(text));
    *pError = {6, static_cast<DWORD>(result.GetReturnNo()), text};
    return 0;
  }
  // sendNext runs only after the other conditions hold; if it is absent or fails, the call ends as
  // whole with the rows merged so far.
  if (bMerged && nRows > 0 && result.HasMorePages() && sendNext && sendNext()) return 1;
  return 2;
}
