// The public-address query of a TC peer: the engine's exchange with a quote host (command
// 4072), made through the TC model's proxy settings instead of the engine's.
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcPeer.h"
#include "zediv/EngineConfig.h"
#include "zediv/PublicAddressQuery.h"

#include <mutex>

BOOL CTcPeer::QueryPublicAddress(CTcCliModel* pModel, CTcClient* /*pClient*/, LPCSTR lpszHost, WORD wPort,
                                 CLIB_IP* pAddress, WORD* pwPort) {
  if (pAddress != nullptr) *pAddress = CLIB_IP{};
  if (pwPort != nullptr) *pwPort = 0;
  if (pModel == nullptr || pAddress == nullptr || pwPort == nullptr) return FALSE;
  qor::zediv::EngineConfig config;
  config.proxy.type = static_cast<UINT>(pModel->m_nProxyType);
  config.proxy.server = pModel->m_szProxyServer;
  config.proxy.port = pModel->m_wProxyPort;
  config.proxy.authorization = pModel->m_bProxyAuthorization != 0;
  config.proxy.username = pModel->m_szProxyUser;
  config.proxy.password = pModel->m_szProxyPassword->data();
  config.proxy.domain = pModel->m_szProxyDomain;
  config.proxy.dns = pModel->m_bProxyDns != 0;
  config.proxy.exclude = pModel->m_szProxyExclude;
  config.qorProxy.type = static_cast<UINT>(pModel->m_nTunnelProxyType);
  config.qorProxy.server = pModel->m_szTunnelProxyServer;
  config.qorProxy.port = pModel->m_wTunnelProxyPort;
  const qor::zediv::PublicAddressQuery query(config, qor::zediv::PublicAddressQuery::DefaultConnectCfg());
  return query.Query(lpszHost, wPort, pAddress, pwPort) ? TRUE : FALSE;
}

void CTcPeer::ApplyPublicAddress(CTcClient* pClient) {
  // Asked outside the peer lock: the exchange may take its whole deadline.
  std::call_once(m_pTcModel->m_publicAddrOnce, [&] {
    QueryPublicAddress(m_pTcModel, pClient, m_szQuoteHost, m_wQuotePort, &m_pTcModel->m_publicAddr,
                       &m_pTcModel->m_wPublicPort);
  });
  if (!clibIsPublicIP(m_pTcModel->m_publicAddr)) return;
  std::lock_guard<std::recursive_mutex> lock(GetPeerLock());
  m_publicIp = m_pTcModel->m_publicAddr;
  m_wPublicPort = m_pTcModel->m_wPublicPort;
}
