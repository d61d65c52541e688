/*
 * Sorts an answer of the cloud service into one CloudAnswer value by comparing its class name,
 * then its function name, with fixed texts.
 */
#include "userdata/ICloudTask.h"

#include <cstring>

namespace userdata {

CloudAnswer ClassifyCloudAnswer(LPCSTR lpszClassName, LPCSTR lpszFuncName) {
  const auto same = [](LPCSTR lpszText, LPCSTR lpszName) { return lpszText && std::strcmp(lpszText, lpszName) == 0; };
  // Class names are tested first, so a file transfer is recognised whatever its function name. A
  // null name matches nothing; two nulls give kNone.
  if (same(lpszClassName, "CTAJob_TFSUpLoadEx")) return CloudAnswer::kFileUpload;
  if (same(lpszClassName, "CTAJob_TFSDownLoadEx")) return CloudAnswer::kFileDownload;
  if (same(lpszFuncName, "SHARE:clouddata")) return CloudAnswer::kCloudData;
  if (same(lpszFuncName, "SHARE:queryclouddetail")) return CloudAnswer::kQueryDetail;
  if (same(lpszFuncName, "SHARE:deleteclouddata")) return CloudAnswer::kDelete;
  if (same(lpszFuncName, "SHARE:querycloudver")) return CloudAnswer::kQueryVersion;
  if (same(lpszFuncName, "PData.SynchCloud")) return CloudAnswer::kIncremental;
  return CloudAnswer::kNone;
}

}  // namespace userdata
