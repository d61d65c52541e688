#pragma once
// The receiver of CHttpDownFile's results, called on the downloader's worker thread once per
// task: after an answer, the HTTP status, the validator, the total size from Content-Range
// and the body; after a failure, the negative code and the failure text (GBK). The buffers
// live only for the call.

#include "clib/ClibTypes.h"

class CDownNotify {
 public:
  virtual ~CDownNotify() = default;
  virtual void RangeNotify(int nTaskID, LPCSTR lpszPath, int nCode, LPCSTR lpszEtag, UINT nTotalSize, const BYTE* pData,
                           int nDataLength) = 0;
};
