/*
 * Builds and cuts frames for a small length-and-sequence protocol and keeps what a test wants to
 * know of each transaction. Request writes a frame into the request buffer, GetPacketLength says
 * how many bytes the next frame needs, and MatchTransaction looks up the waiting transaction by
 * the frame's sequence id. Transactions that reach OnTransaction, of the peer or of a TestCaller,
 * are turned into Seen values by Describe and stored in a Recorder under its mutex.
 */
#pragma once
// A Skep peer with the toy framing of the loopback framed server: a 4-byte little-endian body
// length, a 4-byte little-endian sequence id (0: a frame nobody asked for), then the body. It
// records what reaches its own OnTransaction; a caller that records its transactions.

#include "net/CSkepCliModel.h"
#include "net/CSkepPeer.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace skeptest {

// Holds copies only, so a test can read it after the transaction is gone.
struct Seen {
  DWORD dwKind;
  DWORD dwTag;
  DWORD dwSeqId;
  DWORD dwStatus;
  DWORD dwErrType;
  DWORD dwErrCode;
  std::string text;
  std::string body;  // the answer's body, when a frame came
};

inline Seen Describe(SKEP_TRANSACTION* pTrans) {
  Seen seen{pTrans->m_dwKind,
            pTrans->m_dwTag,
            pTrans->m_dwSeqId,
            pTrans->m_dwStatus,
            pTrans->m_dwErrType,
            pTrans->m_dwErrCode,
            pTrans->m_lpszErrText ? pTrans->m_lpszErrText : "",
            ""};
  SKEP_MSG* pAns = pTrans->m_pAnsMsg;
  // The length test keeps the subtraction from wrapping: 11 bytes give a body of 3, 8 bytes an
  // empty one.
  if (pAns != nullptr && pAns->m_bComplete && pAns->m_dwLength >= 8 && pTrans->m_dwKind != SKEP_KIND_CONNECT &&
      pTrans->m_dwKind != SKEP_KIND_LISTEN) {
    seen.body.assign(reinterpret_cast<const char*>(pAns->m_pBuf) + 8, pAns->m_dwLength - 8);
  }
  return seen;
}

class Recorder {
 public:
  void Add(SKEP_TRANSACTION* pTrans) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back(Describe(pTrans));
  }
  std::vector<Seen> All() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen.size();
  }
  std::vector<Seen> WithTag(DWORD dwTag) {
    std::vector<Seen> out;
    // Walks the copy that All() returns, so the lock is not held while filtering.
    for (const Seen& s : All())
      if (s.dwTag == dwTag) out.push_back(s);
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<Seen> m_seen;
};

class TestCaller : public CSkepCaller {
 public:
  void OnTransaction(IThdCtx*, CSkepPeer*, SKEP_TRANSACTION* pTrans) override { m_recorder.Add(pTrans); }
  LONG AddRefCaller() override { return ++m_nRefs; }
  // Reaching 0 destroys nothing; the owner must keep the object alive while a peer may still call
  // it.
  LONG DelRefCaller() override { return --m_nRefs; }
  DWORD GetRoutingIndex() const override { return 0; }
  Recorder m_recorder;
  std::atomic<LONG> m_nRefs{1};
};

class ToyPeer : public CSkepPeer {
 public:
  static constexpr DWORD kHead = 8;
  static constexpr DWORD kMaxBody = 1 << 20;

  using CSkepPeer::CSkepPeer;

  // A transaction whose request carries the body, header built.
  SKEP_TRANSACTION* Request(DWORD dwTag, const std::string& body, WORD wFlags = 0) {
    SKEP_TRANSACTION* pTrans = NewTransaction(dwTag);
    SKEP_MSG* pReq = pTrans->m_pReqMsg;
    GetModel()->AllocMsgBuffer(pReq, kHead + static_cast<DWORD>(body.size()));
    std::memcpy(pReq->m_pBuf + kHead, body.data(), body.size());
    // Must be set before BuildRequestHeader, which derives the body length from it: a 5-byte body
    // makes 13 here and 5 in the header.
    pReq->m_dwLength = kHead + static_cast<DWORD>(body.size());
    pTrans->m_wFlags = wFlags;
    BuildRequestHeader(pTrans, pReq);
    return pTrans;
  }

  BOOL BuildRequestHeader(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override {
    if (pMsg->m_pBuf == nullptr || pMsg->m_dwLength < kHead) return FALSE;
    Put32(pMsg->m_pBuf, pMsg->m_dwLength - kHead);
    Put32(pMsg->m_pBuf + 4, pTrans->m_dwSeqId);
    return TRUE;
  }
  BOOL UnpackAnswer(SKEP_TRANSACTION*, SKEP_MSG*) override { return TRUE; }
  DWORD GetPacketLength(DWORD, const BYTE* pBuf, DWORD dwHeld) override {
    // Until the 8 head bytes are held the length field cannot be relied on, so only the head is
    // asked for. The cap of 1,048,576 also keeps the sum below from wrapping.
    if (dwHeld < kHead) return kHead;
    const DWORD dwBody = Get32(pBuf);
    return dwBody > kMaxBody ? 0 : kHead + dwBody;
  }
  BOOL MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short*, LONG*,
                        DWORD* pdwProgress) override {
    const DWORD dwSeq = Get32(pRecv->m_pAnsMsg->m_pBuf + 4);
    *ppTrans = dwSeq != 0 ? FindTransaction(dwSeq, *pdwProgress > 99) : nullptr;
    return TRUE;
  }
  void OnTransaction(IThdCtx*, CSkepPeer*, SKEP_TRANSACTION* pTrans) override { m_own.Add(pTrans); }

  Recorder m_own;

 private:
  static void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
  }
  static DWORD Get32(const BYTE* p) {
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would run into
    // the sign bit.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
        static_cast<DWORD>(p[3]) << 24;
  }
};

}  // namespace skeptest
