#pragma once
// An engine peer for tests: the family layout of CTAPeerBase with bodies packed and
// unpacked by the network framework's packing, as the engine packs them: zlib when the
// request asks for it, Blowfish keyed with the model's exchange text, triple DES with a key
// the test gives. Requests are enciphered with the cipher the test chooses. Unsolicited
// answers (pushes) are unpacked and their bodies kept for the test.

#include "LoopbackConnect.h"
#include "net/CSkepCliModel.h"
#include "testsupport/WaitFor.h"
#include "zediv/CTAPeerBase.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace zedivtest {

class PackingPeer : public qor::zediv::CTAPeerBase {
 public:
  explicit PackingPeer(CSkepCliModel* pModel) : CTAPeerBase(pModel) { UseExchangeKeyText(); }

  // 0 none, 2 Blowfish, 3 triple DES.
  void SetRequestCipher(int nCipher) { m_nRequestCipher = nCipher; }
  void SetTripleDesKey(LPCSTR lpszKey) {
    std::lock_guard<std::recursive_mutex> lock(GetMutex());
    Security().SetSessionCipherKey(lpszKey, 3);
  }
  std::vector<std::string> Pushes() const {
    std::lock_guard<std::mutex> lock(m_pushMutex);
    return m_pushes;
  }

  BOOL UnpackAnswer(SKEP_TRANSACTION* /*pTrans*/, SKEP_MSG* pMsg) override {
    qor::zediv::CTAPacking head;
    if (!qor::zediv::CTAFamily::ReadAnswerHeader(GetFamily(), FrameOf(pMsg), head)) return FALSE;
    if (GetFamily() == qor::zediv::CTAFamily::kHttp) return head.nCompressMode == 0 ? TRUE : FALSE;
    const int nBodyStart = head.nHeaderLength + head.nOptionLength;
    if (nBodyStart + head.nPackedLength > static_cast<int>(pMsg->m_dwLength)) return FALSE;
    const auto dwNeed = static_cast<DWORD>(nBodyStart + std::max(head.nBodyLength, head.nPackedLength));
    if (pMsg->m_dwCapacity < dwNeed && !GetModel()->GrowMsgBuffer(pMsg, dwNeed, pMsg->m_dwLength)) return FALSE;
    int nClear = head.nPackedLength;
    if (head.nPackedLength != 0) {
      std::lock_guard<std::recursive_mutex> lock(GetMutex());
      if (!UnpackBody(pMsg->m_pBuf + nBodyStart, head.nPackedLength, static_cast<int>(pMsg->m_dwCapacity) - nBodyStart,
                      static_cast<BYTE>(head.nCompressMode), static_cast<BYTE>(head.nEncryptType), &nClear))
        return FALSE;
    }
    if (nClear < head.nBodyLength) return FALSE;
    nClear = head.nBodyLength;  // cipher filler goes
    qor::zediv::CTAMessage msg{pMsg->m_pBuf, static_cast<int>(pMsg->m_dwCapacity), 0};
    if (!qor::zediv::CTAFamily::SetUnpackedLength(GetFamily(), msg, nClear)) return FALSE;
    pMsg->m_dwLength = static_cast<DWORD>(nBodyStart + nClear);
    return TRUE;
  }

  void OnTransaction(IThdCtx* /*pCtx*/, CSkepPeer* /*pPeer*/, SKEP_TRANSACTION* pTrans) override {
    if (pTrans == nullptr || pTrans->m_dwKind != SKEP_KIND_UNSOLICITED || pTrans->m_pAnsMsg == nullptr) return;
    SKEP_MSG* pMsg = pTrans->m_pAnsMsg;
    const BYTE* pBody = nullptr;
    int nBody = 0;
    if (!UnpackAnswer(pTrans, pMsg) || !GetAnswerParts(pMsg, nullptr, nullptr, &pBody, &nBody)) return;
    std::lock_guard<std::mutex> lock(m_pushMutex);
    m_pushes.emplace_back(reinterpret_cast<const char*>(pBody), static_cast<size_t>(nBody));
  }

  // A peer of the family connected to 127.0.0.1:wPort, or null when it did not open.
  static PackingPeer* ConnectTo(CSkepCliModel* pModel, WORD wPort, int nFamily, int nVersion, BYTE bTag) {
    auto* pPeer = new PackingPeer(pModel);
    pPeer->SetFamily(nFamily, nVersion, bTag);
    // Straight to the loopback server, past any proxy the engine's settings name.
    pPeer->Options().m_naProxyType[0] = pPeer->Options().m_naProxyType[1] = 0;
    if (!zedivtest::ConnectLoopback(pPeer, wPort)) {
      pPeer->Close(0, 0, nullptr, TRUE);
      pPeer->DelRefCaller();
      return nullptr;
    }
    return pPeer;
  }

 protected:
  // Packs the body by the transaction's flags and the cipher the test chose.
  BOOL PackRequest(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override {
    if (GetFamily() == qor::zediv::CTAFamily::kHttp) return CTAPeerBase::PackRequest(pTrans, pMsg);
    int nBody = 0;
    if (!GetRequestParts(pTrans, nullptr, nullptr, &nBody)) return FALSE;
    const int nBodyStart = static_cast<int>(pMsg->m_dwLength) - nBody;
    // Room for zlib's worst case and a cipher unit.
    const auto dwRoom = static_cast<DWORD>(nBodyStart + nBody + nBody / 64 + 256);
    if (pMsg->m_dwCapacity < dwRoom && !GetModel()->GrowMsgBuffer(pMsg, dwRoom, pMsg->m_dwLength)) return FALSE;
    BYTE cCompress = 0;
    auto cCipher = static_cast<BYTE>(m_nRequestCipher.load());
    int nPacked = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(GetMutex());
      if (!PackBody(pMsg->m_pBuf + nBodyStart, nBody, static_cast<int>(pMsg->m_dwCapacity) - nBodyStart,
                    pTrans->m_wFlags, &cCompress, &cCipher, &nPacked))
        return FALSE;
    }
    qor::zediv::CTAMessage msg{pMsg->m_pBuf, static_cast<int>(pMsg->m_dwCapacity), nBody};
    if (!qor::zediv::CTAFamily::WritePacking(GetFamily(), msg, cCompress, cCipher, nPacked, nBody)) return FALSE;
    pMsg->m_dwLength = static_cast<DWORD>(nBodyStart + nPacked);
    return TRUE;
  }

 private:
  std::atomic<int> m_nRequestCipher{0};
  mutable std::mutex m_pushMutex;
  std::vector<std::string> m_pushes;
};

}  // namespace zedivtest
