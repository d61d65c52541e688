/*
 * Walks the rows of a login answer, opens the data set nested in each and files it in the client
 * by struct id. The first row that cannot be read or reports an error ends the walk; rows filed
 * before it stay filed. The owner's event is raised only after the whole walk succeeds.
 */
#include "tcapi/TcLoginResult.h"

#include "ix/CIXCommon.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcDict.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Releases the dictionary reference and the nested text whatever way the walk ends.
struct NestedReader {
  // Takes over the caller's reference. The reader is built on the dictionary's data, so its buffer
  // is freed before that reference is released.
  explicit NestedReader(CTcDict* pHeld) : pDict(pHeld), ix(&pHeld->GetDict(), &pHeld->GetCache()) {}
  ~NestedReader() {
    CIXCommon::FreeBuffer(&ix);
    pDict->Release();
  }
  NestedReader(const NestedReader&) = delete;
  NestedReader& operator=(const NestedReader&) = delete;
  CTcDict* pDict;
  CIXCommon ix;
};

}  // namespace

int TcLoginResult::Apply(CTcClient& client, CIXCommon& answer, WORD wStructId, const TC_PEER_FACTS& peer, void* pJob,
                         TC_ANSWER_ERROR* pError) {
  if (wStructId != 101) {
    const int nRows = static_cast<int>(answer.GetRowNum());
    for (int nRow = 1; nRow <= nRows; ++nRow) {
      CTcDict* pDict = client.GetFuncDict(0);
      if (pDict == nullptr || !answer.MoveToLine(nRow)) {
        // No NestedReader owns the reference yet, so it is released by hand here; later exits
        // leave that to the destructor.
        if (pDict != nullptr) pDict->Release();
        *pError = {7, kUnreadable, kUnreadableText};
        return 0;
      }
      NestedReader nested(pDict);
      if (!answer.GetItemIXCommonValueFromID(0, 0, false, &nested.ix)) {
        *pError = {7, kUnreadable, kUnreadableText};
        return 0;
      }
      const int nReturn = nested.ix.GetReturnNo();
      // A negative return number is the nested set's own failure and becomes the job's error code;
      // as a DWORD, -5 reads 0xFFFFFFFB.
      if (nReturn < 0) {
        char text[1024];
        nested.ix.GetErrmsg(text, sizeof(text));
        *pError = {6, static_cast<DWORD>(nReturn), text};
        return 0;
      }
      // A name that does not start with a number gives id 0, which File puts under "MoreInfos_0".
      const WORD wNestedId = static_cast<WORD>(std::strtoul(nested.ix.GetStructName(), nullptr, 10));
      File(client, nested.ix, wNestedId, peer);
    }
  }
  if (CTcCliModel* pModel = client.GetCliModel())
    pModel->RaiseClientEvent(&client, 6, reinterpret_cast<INT_PTR>(pJob), 0);
  return 2;
}

void TcLoginResult::File(CTcClient& client, CIXCommon& nested, WORD wNestedId, const TC_PEER_FACTS& peer) {
  switch (wNestedId) {
  case 101: client.BuildLoginInfo(nested, peer, true); break;
  case 113:
    // Only the first row is saved; a set without rows saves nothing.
    if (nested.MoveToLine(1)) nested.SaveCache();
    break;
  case 149: client.BuildSubUIDs(nested, false); break;
  case 909: client.WriteFieldInfo(nested, "Yhxxs"); break;
  case 1123: client.WriteFieldInfo(nested, "Gddms"); break;
  default: {
    char path[32];
    std::snprintf(path, sizeof(path), "MoreInfos_%d", wNestedId);
    client.WriteFieldInfo(nested, path);
    break;
  }
  }
}
