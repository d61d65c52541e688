#pragma once
// What the engine's jobs and clients need of a peer: a Skep peer that frames its requests and
// answers in one of the engine's packet families (11, 14, 14000) and lets jobs build request
// transactions and read answers without knowing the family.
//
// This base gives the family layout: the request header (written when the request is made,
// the transaction id when it is sent), the frame length, the matching of answers to their
// transactions (transaction id 0 is a push; family 11 answers may come in fragments, the last
// with a fragment flag of 100 or more) and the option part and body of requests and answers.
// Bodies leave here as they were written: packing (compression, ciphers) belongs to the
// concrete peer, which overrides PackRequest and implements UnpackAnswer. Every read of a
// received frame is bounded by the frame.

#include "clib/ClibAddress.h"
#include "net/CSkepPeer.h"
#include "zediv/CTAFamily.h"

#include <mutex>
#include <string>

namespace qor::zediv {

class CTAPeerBase : public CSkepPeer {
 public:
  // Answers of the peer are handed to their jobs by one IO worker at a time, in arrival
  // order: the fragments of one answer must not race each other.
  explicit CTAPeerBase(CSkepCliModel* pModel) : CSkepPeer(pModel) { m_bSerialDispatch = 1; }

  // The client's family values, copied when the engine makes the peer for it.
  void SetFamily(int nFamily, int nVersion, BYTE bTag);
  int GetFamily() const { return m_nFamily; }
  int GetFamilyVersion() const { return m_nVersion; }
  BYTE GetHeaderTag() const { return m_bTag; }

  // A request transaction with room for the family header, the option part and the body, the
  // header written; the caller owns one reference. Null when the family is unknown, the option
  // part is longer than 255 bytes or no transaction or buffer could be had.
  virtual SKEP_TRANSACTION* NewRequest(int nCommand, int nOptionLength, int nBodyLength, DWORD dwTag);
  // Where a request's option part and body start (null for an empty part), and the body length.
  bool GetRequestParts(SKEP_TRANSACTION* pTrans, BYTE** ppOption, BYTE** ppBody, int* pnBodyLength) const;
  // The command a request was made with.
  static int GetRequestCommand(const SKEP_TRANSACTION* pTrans) { return pTrans->m_wOwnerValue; }

  // The ids of an answer frame (transaction id, command, fragment number and flag).
  bool ReadAnswerIds(const SKEP_MSG* pMsg, CTAAnswerIds& out) const;
  // The option part and body of an unpacked answer; false when they do not fit in the frame.
  bool GetAnswerParts(const SKEP_MSG* pMsg, const BYTE** ppOption, int* pnOption, const BYTE** ppBody,
                      int* pnBody) const;
  // The family's answer check against the request command (CTAFamily::CheckAnswerHead).
  bool CheckAnswerHead(int nRequestCommand, const SKEP_MSG* pMsg, int* pnType, int* pnCode, LPSTR lpszText,
                       int nTextSize) const;

  // The local end of the connection (the socket's address); false without a connection.
  bool GetLocalAddr(CLIB_IP* pAddress, WORD* pwPort) const;
  // The server's end of the connection; false without a connection.
  bool GetRemoteAddr(CLIB_IP* pAddress, WORD* pwPort) const;
  // The address and port the server reported seeing ("InternetIp"); the best internet
  // address is the one a relay hop reported, else that one once set, else the local end.
  void SetServerSeenAddr(const CLIB_IP& address, WORD wPort);
  bool GetBestInetAddr(CLIB_IP* pAddress, WORD* pwPort) const;
  // An address as text: dotted for IPv4 (also when mapped into 16 bytes), else IPv6 text.
  static std::string AddressText(const CLIB_IP& address);

  // Writes the transaction id, then packs the body (PackRequest).
  BOOL BuildRequestHeader(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override;
  DWORD GetPacketLength(DWORD dwCapacity, const BYTE* pBuf, DWORD dwHeld) override;
  BOOL MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode, LONG* pnAnsValue,
                        DWORD* pdwProgress) override;

 protected:
  // Writes the packing fields of a request whose header, option part and body are in place.
  // The base sends the body as it is.
  virtual BOOL PackRequest(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg);
  static std::span<const uint8_t> FrameOf(const SKEP_MSG* pMsg);
  int HeaderLength() const;

 private:
  bool SocketAddr(bool bLocal, CLIB_IP* pAddress, WORD* pwPort) const;

  mutable std::mutex m_addrMutex;
  bool m_bServerSeen = false;
  CLIB_IP m_serverSeen = {};
  WORD m_wServerSeenPort = 0;
  int m_nFamily = 0xFFFF;
  int m_nVersion = 0;
  BYTE m_bTag = 0;
};

}  // namespace qor::zediv
