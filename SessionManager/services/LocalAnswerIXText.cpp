/*
 * Builds the text of a local answer in two passes over the IX library. A throwaway request of the
 * same name is written first, to learn the package options it ends up with. Those options then
 * shape the answer table, which takes one row and a return line. A step that fails ends the build
 * with false.
 */
#include "services/LocalAnswerIXText.h"

#include "appcore/XLog.h"
#include "ix/CIXCommon.h"

namespace {

constexpr DWORD kRequestCapacity = 256;
constexpr DWORD kAnswerCapacity = 1024;

// The request only lends its structure and package options to the answer.
bool RequestOptionsFor(const std::string& name, DWORD& dwPkgOpt) {
  BYTE request[kRequestCapacity] = {};
  CIXCommon ix(nullptr, nullptr);
  if (!ix.CreateStructToNodeWrite(name.c_str(), request, kRequestCapacity)) return false;
  ix.ModifyPkgOpt(IXPKGOPT_KEYS, 0);
  if (!ix.InitBuffer() || !ix.SetItemValue("Req", "") || !ix.AddEOL()) return false;
  if (!ix.SetEOR()) {
    MLOG_ERR(0, "%s %s", "IXReq.SetEOR()", "Must be True");
    return false;
  }
  dwPkgOpt = ix.GetPkgOpt();
  return true;
}

}  // namespace

bool WriteLocalAnswerIXText(const LocalAnswerIXFields& fields, std::string& body) {
  DWORD dwPkgOpt = 0;
  if (!RequestOptionsFor(fields.name, dwPkgOpt)) return false;
  BYTE answer[kAnswerCapacity] = {};
  CIXCommon ix(nullptr, nullptr);
  if (!ix.CreateStructToHostWrite(fields.name.c_str(), answer, kAnswerCapacity, dwPkgOpt, false)) return false;
  ix.ModifyCreateOpt(IXCREATE_GROWABLE, 0);
  ix.ModifyPkgOpt(0, IXPKGOPT_FIELDINFOS);
  if (!ix.AddField("Content") || !ix.AddField("ContentType")) return false;
  if (!ix.AddItemValue(fields.content.c_str()) || !ix.AddItemValue(fields.contentType.c_str()) || !ix.AddEOL())
    return false;
  if (!ix.SetReturn(fields.nCode, fields.errorText.c_str(), 1)) return false;
  const BYTE* pText = ix.GetIXBuffer();
  if (!pText) return false;
  // The pointer is borrowed from ix, so the text is copied while ix is alive. A failed build never
  // gets here and leaves body as the caller had it.
  body.assign(reinterpret_cast<const char*>(pText), ix.GetIXLength());
  body.push_back('\0');
  return true;
}
