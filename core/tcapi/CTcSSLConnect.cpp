/*
 * Sends a provider's HTTP request to the fastest site of a server group and copies the answer into
 * the provider's buffer. A connect object is first bound by SetTarget or SetClient; PreSSLRequest
 * then picks a site through FindNearSite if the socket is closed, prepares the access object, and
 * hands over to SendSSLRequest. That one fills in the request, lets the hook inspect or replace
 * the body, runs the exchange and parses the headers. The best site is remembered in the model per
 * group, so connect objects on one group share a search result. Failures return FALSE with a text
 * cut to the caller's buffer.
 */
#include "tcapi/CTcSSLConnect.h"

#include "clib/ClibAddress.h"
#include "clib/ClibCodePage.h"
#include "clib/ClibCompat.h"
#include "net/CHTTPHeaders.h"
#include "tcapi/CTWebSiteFinder.h"
#include "tcapi/CTcClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kNoSiteText = "连接失败!\r\n错误原因:通讯故障或服务已关闭。";
constexpr INT64 kBestSiteSeconds = 600;
constexpr size_t kReportSize = 10240;

// Error texts are cut to the caller's buffer; a buffer of no size receives nothing.
BOOL FailWithText(LPSTR lpszError, int nSize, const std::string& text) {
  if (lpszError != nullptr && nSize > 0) std::snprintf(lpszError, static_cast<size_t>(nSize), "%s", text.c_str());
  return FALSE;
}

}  // namespace

// ---- the group's best site ------------------------------------------------------------------

BOOL CTcCliModel::FindNearSite(DWORD dwGroupId, LPCSTR lpszConnText, const CLIB_CONN_FLAGS* pConnFlags, TC_SITE* pSite,
                               INT64 tDeadline, LPSTR lpszError, int nSize) {
  *pSite = TC_SITE{};
  // Both are read again after a successful search, because SetBestSite changes the model's record
  // and not these copies.
  TC_GROUP group;
  std::vector<TC_SITE> sites;
  if (!GetGroup(dwGroupId, &group, &sites)) return FailWithText(lpszError, nSize, kNoSiteText);
  // A choice stored at second 1000 is still used at 1600 and searched again from 1601. A group
  // that has no choice yet is always searched.
  if (group.nBestSite == -1 || group.tBestSite + kBestSiteSeconds < NowSeconds()) {
    // The finder probes the sites the group's filter offers; its index counts in that list.
    std::vector<TC_SITE> offered;
    // Taken before the search so that the finder's index can be turned back into a site id. It may
    // differ from the sites list, which is not filtered, so the index must not be applied to that
    // one.
    GetGroupSites(nullptr, dwGroupId, nullptr, &offered);
    auto* pFinder = new CTWebSiteFinder();
    pFinder->InitializeForGroup(this, CTWebSiteFinder::kSiteInfoPath, "GET", nullptr, dwGroupId, lpszConnText,
                                pConnFlags);
    // Set before the search starts, so probing uses up the same deadline as the request that
    // follows it.
    pFinder->m_nDeadline = tDeadline;
    Log(nullptr, nullptr, "FindNearSite Launching,GrpId=%d,Optional=%d,Filted=%d...\r\n", static_cast<int>(dwGroupId),
        static_cast<int>(sites.size()), pFinder->GetSiteNum());
    std::string strTimeline;
    const int nIndex = pFinder->FindNearSite(strTimeline);
    char szHead[128];
    std::snprintf(szHead, sizeof(szHead), "最快主站查找完成,站点序号为(%d)...\r\n", nIndex);
    std::string strReport = szHead;
    std::string strTable;
    pFinder->FormatResultTable(strTable);
    // The cut keeps the report within 10239 bytes, however many sites the table lists.
    strReport = (strReport + strTable).substr(0, kReportSize - 1);
    Log(nullptr, nullptr, "FindNearSite Completed,Optional=%d,Filted=%d,Selected=%d.\r\n",
        static_cast<int>(sites.size()), pFinder->GetSiteNum(), nIndex);
    // The report goes in as an argument, not as the format, so a percent sign in a site's name or
    // status is printed as it stands.
    Log(nullptr, nullptr, "%s", strReport.c_str());
    pFinder->SafeRelease();
    // On -1 the group and list read at the top stay in use, so an expired best site, or failing
    // that the first site, still serves.
    if (nIndex != -1) {
      // The model remembers a site id rather than a position, so the choice survives a change in
      // the order of the list.
      if (nIndex >= 0 && static_cast<size_t>(nIndex) < offered.size())
        SetBestSite(dwGroupId, static_cast<int>(offered[static_cast<size_t>(nIndex)].dwSiteId));
      sites.clear();
      // After a successful search the group must have a best site; if it has none, the call fails
      // rather than fall back to the first site.
      if (!GetGroup(dwGroupId, &group, &sites) || group.nBestSite == -1)
        return FailWithText(lpszError, nSize, kNoSiteText);
    }
  }
  // The remembered site when it is still listed, else the first.
  for (size_t i = 0; i < sites.size(); ++i) {
    // The first site is only a default: the loop goes on and overwrites it when the remembered id
    // turns up later.
    if (i == 0) *pSite = sites[i];
    if (group.nBestSite != -1 && sites[i].dwSiteId == static_cast<DWORD>(group.nBestSite)) {
      *pSite = sites[i];
      break;
    }
  }
  // This also catches an empty list, since pSite was cleared on entry and the loop never filled
  // it.
  if (pSite->szAddress[0] == '\0') return FailWithText(lpszError, nSize, kNoSiteText);
  // The site's own mode and the group's mode are merged here, so the caller connects with the
  // resolved value.
  pSite->nAccessMode = ResolveAccessMode(pSite->nAccessMode, group.nAccessMode);
  return TRUE;
}

// ---- provider requests --------------------------------------------------------------------

BOOL CTcCliModel::PreSSLRequest(void* pConnect, const void* pRequest, int nTimeoutSeconds, void* pResponse,
                                LPSTR lpszError, int nSize) {
  auto* p = static_cast<CSSLConnect*>(pConnect != nullptr ? pConnect : m_pDefSSLConnect);
  if (p == nullptr) return FailWithText(lpszError, nSize, kNoSSLConnectText);
  // Sockets keep wall-clock deadlines; the model's clock only ages the best site.
  const INT64 tDeadline = nTimeoutSeconds != 0 ? clibGetCurrentTimeMs() + INT64{nTimeoutSeconds} * 1000 : 0;
  // With an open socket the site in m_site is still the connected one, so both the search and the
  // set-up are skipped.
  if (!p->m_access.IsOpen()) {
    p->m_site = TC_SITE{};
    // A local buffer lets the reason be logged in full even when the caller passed no error buffer
    // or a small one.
    char szError[512] = {};
    if (!FindNearSite(static_cast<DWORD>(p->m_nGroupId), p->m_connText.szText, &p->m_connFlags, &p->m_site, tDeadline,
                      szError, sizeof(szError))) {
      Log(nullptr, nullptr, "PreSSLRequest Failed,%s", szError);
      return FailWithText(lpszError, nSize, szError);
    }
    TC_WEB_ACCESS_ARGS args;
    // This points into the connect object's m_site, which must therefore stay unchanged while args
    // is in use.
    args.lpszHost = p->m_site.szAddress;
    args.nPort = p->m_site.wPort;
    args.nConnectMode = p->m_site.nAccessMode;
    p->m_access.InitializeForGroup(this, args, static_cast<DWORD>(p->m_nGroupId), p->m_connText.szText,
                                   &p->m_connFlags);
  }
  return SendSSLRequest(p, pRequest, pResponse, tDeadline, lpszError, nSize);
}

// Needs m_site and m_access to have been set up by PreSSLRequest. The response fields are written
// only after every check has passed, so a failed call leaves them as they were.
BOOL CTcCliModel::SendSSLRequest(CSSLConnect* pConnect, const void* pRequest, void* pResponse, INT64 tDeadline,
                                 LPSTR lpszError, int nSize) {
  if (pConnect == nullptr) return FailWithText(lpszError, nSize, kNoSSLConnectText);
  const auto* pReq = static_cast<const TC_SSL_REQUEST*>(pRequest);
  auto* pResp = static_cast<TC_SSL_RESPONSE*>(pResponse);
  CTWebSiteAccess& access = pConnect->m_access;
  char szHost[300];
  std::snprintf(szHost, sizeof(szHost), clibIsIPv6Text(pConnect->m_site.szAddress) ? "[%s]:%d" : "%s:%d",
                pConnect->m_site.szAddress, pConnect->m_site.wPort);
  access.m_strHost = szHost;
  access.m_nDeadline = tDeadline;
  std::string body;
  bool bBody = false;
  if (pReq != nullptr) {
    if (pReq->lpszMethod != nullptr) access.m_strMethod = pReq->lpszMethod;
    if (pReq->lpszPath != nullptr) access.m_strPath = pReq->lpszPath;
    if (pReq->lpszHeaders != nullptr) access.m_strExtraHeader = pReq->lpszHeaders;
    if (pReq->lpszBody != nullptr) {
      // The descriptor's body is a C string and ends at its first NUL. A hook can supply binary
      // data, since SetRequestData takes a length.
      body = pReq->lpszBody;
      bBody = true;
    }
    // Only a descriptor large enough to hold one has a hook; it sees the body before it goes.
    if (pReq->cbSize >= CSSLConnect::kHookedSize && pReq->pfnHook != nullptr) {
      CSSLRequestHookCtx ctx(this, pConnect, pReq);
      ctx.AttachBody(&body);
      // A hook that returns false stops the request before anything is sent, and its SetErrorText
      // becomes the caller's error.
      if (!pReq->pfnHook(nullptr, pConnect, &ctx)) return FailWithText(lpszError, nSize, ctx.GetErrorText());
      // A body set by the hook is sent even when the descriptor had none.
      bBody = bBody || ctx.IsBodyReplaced();
      ctx.AttachBody(nullptr);
    }
  }
  // Without a response descriptor the capacity is 0; the missing descriptor itself is refused
  // after the exchange.
  const int nCapacity = pResp != nullptr ? static_cast<int>(pResp->dwCapacity) : 0;
  std::string strHeader;
  std::string strBody;
  std::string strMessage;
  if (!access.HttpRequest(nullptr, bBody ? &body : nullptr, nCapacity, strHeader, &strBody, strMessage))
    return FailWithText(lpszError, nSize, strMessage);
  // The body must be strictly smaller than the buffer: a capacity of 100 takes at most 99 bytes.
  // The site has already handled the request by now, so this failure does not mean that nothing
  // happened there.
  if (pResp == nullptr || pResp->pBody == nullptr || strBody.size() >= pResp->dwCapacity) {
    // Closing makes the next PreSSLRequest choose a site and set up the access object afresh.
    access.CloseSocket();
    return FailWithText(lpszError, nSize, "Bad response pointer or size");
  }
  CHTTPHeaders headers;
  if (!headers.Parse(strHeader, FALSE)) {
    access.CloseSocket();
    return FailWithText(lpszError, nSize, "Parser response headers failed");
  }
  pResp->nStatus = headers.m_nStatus;
  std::snprintf(pResp->szStatus, sizeof(pResp->szStatus), "%s", headers.m_strReason.c_str());
  // Copied by length, so a body with NUL bytes arrives whole; the reader must go by dwBodyLength,
  // as no terminator is added.
  std::memcpy(pResp->pBody, strBody.data(), strBody.size());
  pResp->dwBodyLength = static_cast<DWORD>(strBody.size());
  return TRUE;
}

// ---- connect objects --------------------------------------------------------------------------

CTcCliModel::CSSLConnect::~CSSLConnect() { Reset(); }

void CTcCliModel::CSSLConnect::Enable(BOOL bOn) {
  // Any nonzero value becomes 1, so switching on with 1 and then with 5 counts as no change.
  const BYTE bNew = bOn ? 1 : 0;
  if (bNew == m_bEnabled) return;
  m_bEnabled = bNew;
  Close();
}

// Unbinds the object but keeps the enabled switch. m_site is left too; PreSSLRequest clears it
// before the next search.
void CTcCliModel::CSSLConnect::Reset() {
  m_bTargetSet = 0;
  m_nGroupId = -1;
  m_connText = CLIB_CONN_TEXT{};
  m_connFlags = CLIB_CONN_FLAGS{};
  Close();
}

BOOL CTcCliModel::CSSLConnect::SetTarget(int nGroupId, LPCSTR lpszConnText, const CLIB_CONN_FLAGS* pConnFlags) {
  // Runs first, so neither pointer argument may refer to this object's own text or flags, which
  // are blank afterwards. It also closes the socket, which makes the next request look for a site
  // of the new group.
  Reset();
  m_bTargetSet = 1;
  m_nGroupId = nGroupId;
  std::snprintf(m_connText.szText, sizeof(m_connText.szText), "%s", lpszConnText != nullptr ? lpszConnText : "");
  if (pConnFlags != nullptr) m_connFlags = *pConnFlags;
  return TRUE;
}

BOOL CTcCliModel::CSSLConnect::SetClient(CTcCliModel* pModel, int nGroupId, CTcClient* pClient) {
  Reset();
  if (pModel == nullptr || pClient == nullptr) return FALSE;
  // The target is marked as set only after this succeeds, so a client without connection text
  // leaves the object unbound with group -1.
  if (!pModel->GetClientConnParams(pClient, &m_connText, &m_connFlags) || m_connText.szText[0] == '\0') return FALSE;
  m_bTargetSet = 1;
  m_nGroupId = nGroupId;
  return TRUE;
}

// ---- the hook's view of a request ---------------------------------------------------------

const BYTE* CTcCliModel::CSSLRequestHookCtx::GetRequestData() {
  // The pointer leads into the attached body and goes stale once SetRequestData changes it.
  // Outside the hook call there is no body, and the result is null.
  return m_pBody != nullptr ? reinterpret_cast<const BYTE*>(m_pBody->data()) : nullptr;
}

DWORD CTcCliModel::CSSLRequestHookCtx::GetRequestSize() {
  return m_pBody != nullptr ? static_cast<DWORD>(m_pBody->size()) : 0;
}

BOOL CTcCliModel::CSSLRequestHookCtx::SetRequestData(const BYTE* pData, DWORD dwLength) {
  if (m_pBody == nullptr) return FALSE;
  // Null data empties the body whatever the length says, and it still counts as a replacement, so
  // an empty body is sent.
  m_pBody->assign(reinterpret_cast<const char*>(pData), pData != nullptr ? dwLength : 0);
  m_bReplaced = 1;
  return TRUE;
}

void CTcCliModel::CSSLRequestHookCtx::SetErrorText(LPCSTR lpszText) {
  m_strError = lpszText != nullptr ? lpszText : "";
}

BOOL CTcCliModel::CSSLRequestHookCtx::GetMachineInfo(LPSTR lpszOut, int nSize) {
  if (lpszOut == nullptr || nSize <= 0 || m_pModel == nullptr || m_pConnect == nullptr) return FALSE;
  const CTcCliModel& m = *m_pModel;
  const CTWebSiteAccess& access = m_pConnect->m_access;
  char szLocal[64] = {};
  clibIPToText(access.GetLocalIP(), szLocal, sizeof(szLocal));
  char szZero[64] = {};
  clibIPToText(CLIB_IP{}, szZero, sizeof(szZero));
  char szEnds[256];
  std::snprintf(szEnds, sizeof(szEnds), "%s,%d-%s,%d", szLocal, access.GetLocalPort(), access.GetSite().szHost,
                access.GetSite().nPort);
  char szProgram[512] = {};
  // When the conversion yields nothing, the name goes out in its original bytes rather than as an
  // empty field.
  if (clibUtf8ToCodePage(m.m_szProgramName, -1, CP_GB18030, szProgram, sizeof(szProgram)) <= 0)
    std::snprintf(szProgram, sizeof(szProgram), "%s", m.m_szProgramName);
  // Held in a named string because the field table keeps a pointer into it until the text is
  // joined.
  const std::string proxy = m.GetProxyInUse();
  // Fields are known by position alone, so the empty entries and the constant "0" must keep their
  // places. The address list follows the family of the local address in use.
  const char* fields[] = {szLocal,
                          m.m_szComputerName,
                          m.m_szUserName,
                          m.m_szMemory,
                          m.m_szMachineExtra,
                          m.m_szMachineText3,
                          m.m_szOSName,
                          clibIsIPv4InIP(access.GetLocalIP()) ? m.m_szIPv4List : m.m_szIPv6List,
                          m.m_szMacList,
                          m.m_szMachineText1,
                          m.m_szMachineText2,
                          m.m_szMachineId1,
                          szZero,
                          m.m_szMachineText4,
                          m.m_szMachineText5,
                          m.m_szMachineText6,
                          m.m_szMachineText7,
                          m.m_szMachineText8,
                          "",
                          "",
                          "",
                          proxy.c_str(),
                          szEnds,
                          m.m_szMachineId2,
                          m.m_szMachineId3,
                          "0",
                          szProgram,
                          m.m_szClientTag1,
                          m.m_szClientTag2};
  // Stops the build if an entry is added or dropped, which would shift the fields after it.
  static_assert(std::size(fields) == 29);
  std::string text;
  for (size_t i = 0; i < std::size(fields); ++i) {
    if (i != 0) text += ';';
    text += fields[i];
  }
  std::snprintf(lpszOut, static_cast<size_t>(nSize), "%s", text.c_str());
  return TRUE;
}
