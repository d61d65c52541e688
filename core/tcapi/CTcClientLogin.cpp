// The login summary of a TC client and the small sections of its "ClientConfig" document
// that do not come from a login answer.

#include "docs/CXMLProfileSection.h"
#include "docs/XmlRecords.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Cuts a summary of the form branch,uid,name,ymt into its fields, and sets the small texts that
// the client keeps beside them in its profile document. With "12,u1,Li" the branch becomes 12, the
// uid "u1", the name "Li" and the last field is emptied; text after a fourth comma is dropped. A
// null or empty summary changes nothing, and longer texts are cut to their buffers. SaveConfig
// writes out the document that the other methods fill.
void CTcClient::ParseLoginSummary(LPCSTR lpszText) {
  if (lpszText == nullptr || lpszText[0] == 0) return;
  std::string fields[4];
  const std::string text = lpszText;
  size_t nStart = 0;
  for (int i = 0; i < 4 && nStart <= text.size(); ++i) {
    const size_t nComma = text.find(',', nStart);
    fields[i] = text.substr(nStart, nComma == std::string::npos ? std::string::npos : nComma - nStart);
    if (nComma == std::string::npos) break;
    nStart = nComma + 1;
  }
  m_dwLoginBranch = static_cast<DWORD>(std::strtoul(fields[0].c_str(), nullptr, 10));
  std::snprintf(m_szLoginUid, sizeof(m_szLoginUid), "%s", fields[1].c_str());
  std::snprintf(m_szLoginName, sizeof(m_szLoginName), "%s", fields[2].c_str());
  std::snprintf(m_szLoginYmt, sizeof(m_szLoginYmt), "%s", fields[3].c_str());
  m_bLoginUidType = 255;
}

void CTcClient::SetLoginMessage(LPCSTR lpszText) {
  std::snprintf(m_szLoginMessage, sizeof(m_szLoginMessage), "%s", lpszText != nullptr ? lpszText : "");
}

void CTcClient::SetBranchName(LPCSTR lpszText) {
  std::snprintf(m_szBranchName, sizeof(m_szBranchName), "%s", lpszText != nullptr ? lpszText : "");
  CXMLProfileSection summary(&m_profile, "Summary", XMLINSERT_FIND);
  summary.Write("BRANCHNAME", m_szBranchName);
}

void CTcClient::WriteSessionUsed() {
  // If the clock reads earlier than the start time, the span is negative and is written as 0.
  const INT64 nUsed = m_pTcModel->Now() - m_nQosTimeMs;
  CXMLProfileSection session(&m_profile, "Session", XMLINSERT_FIND);
  session.Write("SessionUsed", std::to_string(nUsed > 0 ? nUsed : 0).c_str());
}

int CTcClient::SaveConfig(LPSTR lpBuffer, int nSize) {
  int nLength = 0;
  const int nPage = static_cast<int>(m_pTcModel->m_nTerminalCodePage);
  // A failed save returns 0, so callers must not use the buffer then.
  if (!m_profile.GetXML()->SaveToBuffer(lpBuffer, nSize, &nLength, nPage, nPage)) return 0;
  return nLength;
}

void CTcClient::ClearConfig() {
  CXMLProfileSection root(&m_profile);
  root.RemoveChildren();
}
