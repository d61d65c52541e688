// The "ClientConfig" document of a TC client as a login answer fills it: the login, the
// connection with its tunnel and security modes, the proxy, the quality of service, the
// server's status and options, the account summary and the user ids the answer lists.

#include "clib/ClibVerify.h"
#include "docs/CXMLProfileSection.h"
#include "docs/XmlRecords.h"
#include "ix/CIXCommon.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/TcTextCopy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Found or created below the root, emptied first.
constexpr DWORD kReplaceSection = CXMLProfileSection::kCreateAlways | XMLINSERT_FIND | XMLINSERT_CLEAR;
// Children that are added anew every time.
constexpr DWORD kNewChild = CXMLProfileSection::kCreateAlways | XMLINSERT_ALWAYS;
// At most this many columns of an answer row become attributes.
constexpr int kMaxColumns = 260;
// Counts a closing NUL, so Field keeps at most 259 bytes of a value cut to it.
constexpr int kValueSize = 260;

// The row's value of a field cut to a field of nSize bytes; empty when absent.
std::string Field(const CTcClient::AnswerRow& row, WORD wFieldId, size_t nSize) {
  // The first column with the id wins when an answer repeats it. nSize must be at least 1 and
  // counts the NUL of a char array: 64 keeps up to 63 bytes.
  for (const auto& [wId, value] : row) {
    if (wId == wFieldId) return value.substr(0, std::min(value.size(), nSize - 1));
  }
  return std::string();
}

std::string Number(INT64 n) { return std::to_string(n); }

// The ids WriteRowFields leaves out. The UID and SubUID sections write 1212, 120 and 122 under
// names of their own, so an "F120" beside "UID" would say the same thing twice.
bool IsSummaryField(WORD wFieldId) {
  switch (wFieldId) {
  case 120:
  case 122:
  case 149:
  case 220:
  case 221:
  case 1212:
  case 1215: return true;
  default: return false;
  }
}

}  // namespace

// Picks both texts from three facts: whether there is a connect text, whether the mode is 3, and
// the plus and own-cipher flags. With no connect text, mode 3, no plus and an own cipher, the
// tunnel is "REDIRECT(STDGW,GMSSL)" and the security "GMSSL|QORSSL". With connect text "X",
// another mode and no own cipher they are "X(QORGW,QORSSL)" and "TRANS|CLEAR".
void CTcClient::GetTunnelTexts(const TC_PEER_FACTS& facts, std::string* pTunnel, std::string* pSecurity) {
  // Reads at most 259 bytes, so a text that fills its field without a NUL still ends.
  const std::string connect(facts.szConnectText, strnlen(facts.szConnectText, 259));
  const bool bProvider = facts.nConnectMode == 3;
  const bool bOwn = facts.bOwnCipher != 0;
  const bool bPlus = facts.bProviderPlus != 0;
  std::string suffix;
  std::string security;
  if (connect.empty()) {
    if (bProvider && !bPlus) {
      suffix = "REDIRECT(STDGW,GMSSL)";
      security = std::string("GMSSL|") + (bOwn ? "QORSSL" : "CLEAR");
    } else if (bProvider) {
      suffix = "DIRECT(GMSSL+)";
      security = bOwn ? "GMSSL+,QORSSL" : "GMSSL+";
    } else {
      suffix = "DIRECT(QORSSL)";
      security = bOwn ? "QORSSL" : "CLEAR";
    }
  } else if (bProvider && bPlus) {
    suffix = "(QORGW,GMSSL+)";
    security = std::string("TRANS|") + (bOwn ? "GMSSL+,QORSSL" : "GMSSL+");
  } else if (bProvider) {
    suffix = "(QORGW,GMSSL+)";
    security = std::string("GMSSL+|") + (bOwn ? "QORSSL" : "CLEAR");
  } else {
    suffix = "(QORGW,QORSSL)";
    security = std::string("TRANS|") + (bOwn ? "QORSSL" : "CLEAR");
  }
  // Either output may be null when the caller wants just the other text.
  if (pTunnel != nullptr) *pTunnel = connect + suffix;
  if (pSecurity != nullptr) *pSecurity = security;
}

// "F<id>" attributes for the first columns of the current row, leaving out the fields the
// summary already holds.
void CTcClient::WriteRowFields(CXMLProfileSection& section, const AnswerRow& row) {
  // The limit counts columns, not attributes: skipped summary fields use up places too.
  const size_t nColumns = std::min<size_t>(row.size(), kMaxColumns);
  for (size_t c = 0; c < nColumns; ++c) {
    const WORD wFieldId = row[c].first;
    if (IsSummaryField(wFieldId)) continue;
    char szName[16];
    std::snprintf(szName, sizeof(szName), "F%d", wFieldId);
    // The value is looked up by id, not by column, so a repeated id gets the value of its first
    // column.
    section.Write(szName, Field(row, wFieldId, kValueSize).c_str());
  }
}

// Values longer than the widest field any section keeps (the login message aside) are cut.
CTcClient::AnswerRow CTcClient::ReadAnswerRow(CIXCommon& answer, int nRow) {
  // Rows count from 1. A row that can't be reached gives an empty AnswerRow, in which Field then
  // finds every value empty.
  AnswerRow row;
  if (!answer.MoveToLine(nRow)) return row;
  const int nColumns = answer.GetFieldNum();
  std::vector<char> value(4096, '\0');
  for (int c = 0; c < nColumns; ++c) {
    value[0] = 0;
    // A column without a value stays in the row with empty text. The buffer is shared by the
    // columns, so it is emptied here lest the previous column's text show up again.
    if (answer.GetItemValue(c, value.data(), static_cast<WORD>(value.size()), false, -1) == nullptr) value[0] = 0;
    row.emplace_back(answer.GetFieldIDAt(c), value.data());
  }
  return row;
}

void CTcClient::BuildLoginInfo(CIXCommon& answer, const TC_PEER_FACTS& peer, bool bWithSummary) {
  BuildLoginInfo(ReadAnswerRow(answer, 1), peer, bWithSummary);
}

// With bWithSummary the login's branch, user id, id type and name are taken from this row. Without
// it those members keep what they hold, and the Summary section below is written from them either
// way.
void CTcClient::BuildLoginInfo(const AnswerRow& answer, const TC_PEER_FACTS& peer, bool bWithSummary) {
  if (bWithSummary) {
    // An absent or non-numeric field gives branch 0.
    m_dwLoginBranch = static_cast<DWORD>(std::strtoul(Field(answer, 1212, 64).c_str(), nullptr, 10));
    std::snprintf(m_szLoginUid, sizeof(m_szLoginUid), "%s", Field(answer, 120, 64).c_str());
    const std::string uidType = Field(answer, 125, 32);
    // 255 marks an absent id type, which keeps it apart from a type 0 that the server sent.
    m_bLoginUidType = uidType.empty() ? 255 : static_cast<BYTE>(std::atoi(uidType.c_str()));
    std::snprintf(m_szLoginName, sizeof(m_szLoginName), "%s", Field(answer, 122, 64).c_str());
  }
  // Both texts are replaced whatever bWithSummary says, so an answer without these fields empties
  // them.
  std::snprintf(m_szLoginText, sizeof(m_szLoginText), "%s", Field(answer, 1248, 1024).c_str());
  std::snprintf(m_szLoginShortText, sizeof(m_szLoginShortText), "%s", Field(answer, 110, 16).c_str());

  CXMLProfileSection login(&m_profile, "LoginInfo", kReplaceSection);
  login.WriteTime("CreateTime", m_tCreated);
  // Goes through int, so a value with the top bit set is shown negative: 0xFFFFFFFF becomes "-1".
  login.Write("Qsid", Number(static_cast<int>(m_dwQsid)).c_str());
  login.Write("Branch", Number(m_wBranchId).c_str());
  login.Write("UID", m_szUid);
  login.Write("UIDType", Number(m_bUidType).c_str());

  std::string tunnel;
  std::string security;
  GetTunnelTexts(peer, &tunnel, &security);
  char szMac[16] = {};
  clibMacToText(peer.abLocalMac, szMac, sizeof(szMac));
  CXMLProfileSection connect(&m_profile, "ConnectInfo", kReplaceSection);
  // The moment this section is built, whereas LoginInfo above shows the stored m_tCreated.
  connect.WriteTime("CreateTime", time(nullptr));
  connect.Write("InetIp", tctext::IpText(peer.inetIp).c_str());
  connect.Write("LocalIp", tctext::IpText(peer.localIp).c_str());
  connect.Write("LocalMac", szMac);
  connect.Write("DestName", peer.szDestName);
  connect.Write("DestHost", peer.szDestHost);
  connect.Write("DestPort", Number(peer.wDestPort).c_str());
  connect.Write("OemQstag", peer.szOemQstag);
  connect.Write("ServDesc", peer.szServDesc);
  connect.Write("TCPTunnelInfo", tunnel.c_str());
  connect.Write("SSLSecurityInfo", security.c_str());

  if (peer.bHasSsl) {
    CXMLProfileSection ssl(&m_profile, "SSLInfo", kReplaceSection);
    ssl.Write("Cipher", peer.szSslCipher);
    ssl.Write("Subject", peer.szSslSubject);
    ssl.Write("Issuer", peer.szSslIssuer);
    ssl.Write("ValidTime", peer.szSslValidTime);
    ssl.WriteBool("Trusted", peer.bSslTrusted);
    ssl.Write("Warning", peer.szSslWarning);
  }

  CXMLProfileSection proxy(&m_profile, "ProxyInfo", kReplaceSection);
  proxy.Write("Type", Number(peer.nProxyType).c_str());
  proxy.Write("Server", peer.szProxyServer);
  proxy.Write("Port", Number(peer.wProxyPort).c_str());
  proxy.WriteBool("Authorization", peer.bProxyAuthorization);

  // The names pair with m_adwQos by position, so a change of order in either must be made in both.
  static const char* const kQosNames[6] = {"BestSite",   "NetworkDelay",  "BackEndDelay",
                                           "ConnectNum", "MaxConnectNum", "QosWeight"};
  CXMLProfileSection qos(&m_profile, "Qos", kReplaceSection);
  for (int i = 0; i < 6; ++i) qos.Write(kQosNames[i], Number(m_adwQos[i]).c_str());
  qos.Write("ConnectUsed", Number(peer.dwConnectUsed).c_str());
  qos.Write("SSLUsed", Number(peer.dwSslUsed).c_str());

  CXMLProfileSection status(&m_profile, "ServerStatus", kReplaceSection);
  status.WriteTime("StartupTime", static_cast<time_t>(m_dwServerStartup));
  status.Write("Status", Field(answer, 1215, 256).c_str());
  status.WriteBool("VipHost", peer.bVipHost);
  status.WriteBool("ScntrSupported", peer.bScntrSupported);
  status.WriteBool("ScntrErrCtlOn", peer.bScntrErrCtlOn);

  CXMLProfileSection option(&m_profile, "ServerOption", kReplaceSection);
  option.WriteBool("IsHasScntr", peer.bHasScntr);
  option.WriteBool("IsHasIcntr", peer.bHasIcntr);
  option.WriteBool("IsHasCcntr", peer.bHasCcntr);
  option.WriteBool("Is4XStyle", peer.b4XStyle);

  CXMLProfileSection mode(&m_profile, "SecurityMode", kReplaceSection);
  for (int i = 0; i < 8; ++i) {
    // Builds "T0" to "T7". The one-digit form holds up to index 9.
    const char szName[3] = {'T', static_cast<char>('0' + i), 0};
    mode.WriteBool(szName, peer.abSecurityMode[i]);
  }

  // Branch, user id, id type and name come from the members, not the row, so they must be set
  // before this point: by the block at the top, or by the caller when bWithSummary is false.
  CXMLProfileSection summary(&m_profile, "Summary", kReplaceSection);
  summary.Write("Branch", Number(m_dwLoginBranch).c_str());
  summary.Write("UID", m_szLoginUid);
  summary.Write("UIDType", Number(m_bLoginUidType).c_str());
  summary.Write("Name", m_szLoginName);
  summary.Write("YMT", m_szLoginYmt);
  // Written empty, like L2USER and L2PASS below, so that the attributes exist.
  summary.Write("BranchName", "");
  summary.Write("QXDM", Field(answer, 220, 16).c_str());
  summary.Write("QXMC", Field(answer, 221, 16).c_str());
  summary.Write("XXQX", Field(answer, 1218, 1024).c_str());
  summary.Write("GTLB", Field(answer, 1234, 16).c_str());
  summary.Write("L2USER", "");
  summary.Write("L2PASS", "");

  // Unlike Summary, this section shows the row as it came, even when the members hold other
  // values.
  CXMLProfileSection uid(&m_profile, "UID", kReplaceSection);
  uid.Write("Branch", Field(answer, 1212, kValueSize).c_str());
  uid.Write("UID", Field(answer, 120, kValueSize).c_str());
  uid.Write("UName", Field(answer, 122, kValueSize).c_str());
  WriteRowFields(uid, answer);
}

// Writes one SubUID child per answer row. OnLoginAnswer skips row 1, which BuildLoginInfo has
// already used: three rows then give two children, and one row gives an empty list.
void CTcClient::BuildSubUIDs(CIXCommon& answer, bool bSkipFirst) {
  CXMLProfileSection list(&m_profile, "SubUIDs", kReplaceSection);
  const DWORD dwRows = answer.GetRowNum();
  for (DWORD r = bSkipFirst ? 2 : 1; r <= dwRows; ++r) {
    const AnswerRow row = ReadAnswerRow(answer, static_cast<int>(r));
    CXMLProfileSection sub(list, "SubUID", kNewChild);
    std::string branch = Field(row, 1212, kValueSize);
    // A row without a branch or name takes the login's own, so m_dwLoginBranch and m_szLoginName
    // must be set before. The user id has no such fallback.
    if (branch.empty()) branch = Number(static_cast<int>(m_dwLoginBranch));
    std::string name = Field(row, 122, kValueSize);
    if (name.empty()) name = m_szLoginName;
    sub.Write("Branch", branch.c_str());
    sub.Write("UID", Field(row, 120, kValueSize).c_str());
    sub.Write("UName", name.c_str());
    WriteRowFields(sub, row);
  }
}

// Struct number 101 carries the summary in its error text and the message in field 149 of row 1.
// Other answers carry the summary in their cookies and the message in the error text, and leave
// the login sections alone.
void CTcClient::OnLoginAnswer(CIXCommon& answer, const TC_PEER_FACTS* pPeer) {
  const bool bLogin = std::atoi(answer.GetStructName()) == 101;
  std::vector<char> text(4096, '\0');
  const WORD wSize = static_cast<WORD>(text.size());
  if ((bLogin ? answer.GetErrmsg(text.data(), wSize) : answer.GetCookies(text.data(), wSize)) == nullptr) text[0] = 0;
  // Comes before BuildLoginInfo, which is called with bWithSummary false and so writes the login
  // members as they stand.
  ParseLoginSummary(text.data());
  if (bLogin) {
    const AnswerRow row = ReadAnswerRow(answer, 1);
    SetLoginMessage(Field(row, 149, sizeof(m_szLoginMessage)).c_str());
    // Declared outside the inner block because pPeer may point to it until BuildLoginInfo returns.
    TC_PEER_FACTS own;
    if (pPeer == nullptr) {
      FillPeerFacts(&own);
      pPeer = &own;
    }
    BuildLoginInfo(row, *pPeer, false);
    BuildSubUIDs(answer, true);
  } else {
    if (answer.GetErrmsg(text.data(), wSize) == nullptr) text[0] = 0;
    SetLoginMessage(text.data());
  }
  // Both caches are opened by m_dwLoginBranch, and the user cache by m_szLoginUid as well, so they
  // come after the login fields are settled.
  LoadBranchCache();
  TouchUserCache();
}

// Replaces the long login text alone. An answer without field 1248 empties it.
void CTcClient::SetLoginExtText(CIXCommon& answer) {
  const AnswerRow row = ReadAnswerRow(answer, 1);
  std::snprintf(m_szLoginText, sizeof(m_szLoginText), "%s", Field(row, 1248, sizeof(m_szLoginText)).c_str());
}

// Describes an answer's columns and rows below the given path. The section itself is not emptied,
// so its other children survive; "Fields" and "Values" are each replaced whole.
void CTcClient::WriteFieldInfo(CIXCommon& answer, LPCSTR lpszSectionPath) {
  CXMLProfileSection section(&m_profile, lpszSectionPath, CXMLProfileSection::kCreateAlways | XMLINSERT_FIND);
  section.WriteTime("TimeStamp", time(nullptr));
  CXMLProfileSection fields(section, "Fields", kReplaceSection);
  const int nColumns = answer.GetFieldNum();
  for (int c = 0; c < nColumns; ++c) {
    const IXFieldInfo* pFieldInfo = answer.GetFieldInfoAt(c);
    // The column is reported and left out of "Fields", but the value loop below still writes it by
    // its index.
    if (pFieldInfo == nullptr) {
      clibAssertFailed(__FILE__, __LINE__, "pFieldInfo != NULL");
      continue;
    }
    CXMLProfileSection field(fields, "Field", kNewChild);
    field.Write("ID", Number(pFieldInfo->m_wFieldID).c_str());
    field.Write("Type", Number(pFieldInfo->m_cType).c_str());
    field.Write("Align", Number(pFieldInfo->m_cAlign).c_str());
    field.Write("Width", Number(pFieldInfo->m_wWidth).c_str());
    // The description may fill its array without a NUL, so its length is bounded by the array.
    field.Write("Name",
                std::string(pFieldInfo->m_szDesc, strnlen(pFieldInfo->m_szDesc, sizeof(pFieldInfo->m_szDesc))).c_str());
    field.Write("Hiden", Number(pFieldInfo->m_cHidden).c_str());
  }
  // A negative return number marks a failed answer: its columns are described, but "Values" is not
  // touched.
  if (answer.GetReturnNo() < 0) return;
  CXMLProfileSection values(section, "Values", kReplaceSection);
  const DWORD dwRows = answer.GetRowNum();
  std::vector<char> value(2048, '\0');
  for (DWORD r = 1; r <= dwRows; ++r) {
    CXMLProfileSection row(values, "Value", kNewChild);
    // The child is added before the move, so a line that can't be reached leaves an empty "Value"
    // and the later ones keep their positions.
    if (!answer.MoveToLine(static_cast<int>(r))) continue;
    for (int c = 0; c < nColumns; ++c) {
      if (answer.GetItemValue(c, value.data(), static_cast<WORD>(value.size()), false, -1) == nullptr) value[0] = 0;
      char szName[16];
      std::snprintf(szName, sizeof(szName), "F%d", answer.GetFieldIDAt(c));
      row.Write(szName, value.data());
    }
  }
}
