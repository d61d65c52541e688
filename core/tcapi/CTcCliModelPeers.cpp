// The peers of the TC client model: made for a connect, keyed and set up to check what the
// server signs, and closed on request.

#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcPeer.h"

CTcPeer* CTcCliModel::CreatePeer(DWORD dwPeerKind) {
  auto* pPeer = new CTcPeer(this, dwPeerKind);
  pPeer->UseExchangeKeyText();
  pPeer->SetSignCheck(m_bVerifyServerSign);
  pPeer->SetSignVerifier(
      [this](std::span<const BYTE> key, std::span<const BYTE> signature, DWORD dwQsid, LPCSTR lpszOem) {
        return VerifyServerSign(dwQsid, lpszOem, key.data(), static_cast<int>(key.size()), signature.data(),
                                static_cast<int>(signature.size())) != FALSE;
      });
  return pPeer;
}

void CTcCliModel::ClosePeer(CTcPeer* pPeer) {
  if (pPeer == nullptr) return;
  pPeer->Close(2, 6, nullptr, FALSE);
  pPeer->DelRefCaller();
}
