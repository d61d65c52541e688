#pragma once
// What an SSL provider would use to send HTTP requests to the best site of a TC server group:
// a connect object bound to a group (or a client's), the request and response descriptors the
// provider fills, and the context through which the provider's request hook sees and may
// replace a request's body. This build has no SSL provider, so nothing creates connect
// objects on the program's road; the model's default stays null and a request without a
// connect object answers "invalid ssl connect".
//
// A connect object keeps its socket open between requests and searches its group's site
// again only when the socket was closed (the group keeps its best site for ten minutes).

#include "clib/ClibConnRecords.h"
#include "tcapi/CTWebSiteAccess.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/TcGroupRecords.h"

#include <string>
#include <vector>

#pragma pack(push, 1)
// The provider's request: texts it leaves null keep the access object's.
struct TC_SSL_REQUEST {
  DWORD cbSize;
  const char* lpszMethod;
  const char* lpszPath;
  const char* lpszHeaders;
  const char* lpszBody;  // null: no body
  BOOL (*pfnHook)(void* pProvider, CTcCliModel::CSSLConnect* pConnect, CTcCliModel::CSSLRequestHookCtx* pCtx);
  void* pReserved;
};
struct TC_SSL_RESPONSE {
  DWORD cbSize;
  BYTE* pBody;
  DWORD dwCapacity;
  int nStatus;
  char szStatus[64];
  DWORD dwBodyLength;
};
#pragma pack(pop)
static_assert(sizeof(TC_SSL_REQUEST) == 52, "the provider's request descriptor");
static_assert(sizeof(TC_SSL_RESPONSE) == 88, "the provider's response descriptor");

class CTcCliModel::CSSLConnect {
 public:
  static constexpr DWORD kHookedSize = 52;  // a descriptor this large may carry a hook

  CSSLConnect() = default;
  virtual ~CSSLConnect();
  CSSLConnect(const CSSLConnect&) = delete;
  CSSLConnect& operator=(const CSSLConnect&) = delete;

  // A change of switch closes the socket; the same value leaves it open.
  void Enable(BOOL bOn);
  void Reset();
  BOOL SetTarget(int nGroupId, LPCSTR lpszConnText, const CLIB_CONN_FLAGS* pConnFlags);
  // The client's connection text (false without one) and its chain's last flags.
  BOOL SetClient(CTcCliModel* pModel, int nGroupId, CTcClient* pClient);
  void Close() { m_access.CloseSocket(); }

  BYTE m_bTargetSet = 0;
  int m_nGroupId = -1;
  CLIB_CONN_TEXT m_connText{};
  CLIB_CONN_FLAGS m_connFlags{};
  TC_SITE m_site{};
  CTWebSiteAccess m_access;
  BYTE m_bEnabled = 0;
};

class CTcCliModel::CSSLRequestHookCtx {
 public:
  CSSLRequestHookCtx(CTcCliModel* pModel, CSSLConnect* pConnect, const TC_SSL_REQUEST* /*pRequest*/)
      : m_pModel(pModel), m_pConnect(pConnect) {}
  virtual ~CSSLRequestHookCtx() = default;

  virtual const BYTE* GetRequestData();
  virtual DWORD GetRequestSize();
  // The machine text: 29 fields joined by ";", cut to the buffer.
  virtual BOOL GetMachineInfo(LPSTR lpszOut, int nSize);
  virtual BOOL SetRequestData(const BYTE* pData, DWORD dwLength);
  virtual void SetErrorText(LPCSTR lpszText);

  void AttachBody(std::string* pBody) { m_pBody = pBody; }
  const std::string& GetErrorText() const { return m_strError; }
  bool IsBodyReplaced() const { return m_bReplaced != 0; }

 private:
  CTcCliModel* m_pModel;
  CSSLConnect* m_pConnect;
  std::string* m_pBody = nullptr;
  BYTE m_bReplaced = 0;
  std::string m_strError;
};
