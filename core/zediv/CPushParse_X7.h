#pragma once
// The parsers of the three delivery paths of a push: by route (the access point the push
// came through), by roaming (an access node and session) and by chain (the answer to a
// call, with that call's link id). Each reads its head, then the delivery header when the
// receiving client gets one, then hands the payload to CPushParse.
//
// Management of a virtual user acts on the user the delivery names: by route the user of the
// header's access point, by chain the user of the linked call. A roaming push names no
// virtual user of this relay, so its management pushes change nobody.

#include "zediv/CPushParse.h"

namespace qor::zediv {

class CPushParse_X7Route : public CPushParse {
 public:
  bool _get(LPCSTR lpszName, va_list args) override;
  void ParsePush(const BYTE* pMessage, DWORD nLength) override;
  LPCSTR GetPushAP() const { return m_lpszPushAP; }

 protected:
  CTARpcUserInfo* FindPushUser() override { return FindUserByAccessPoint(m_lpszPushAP); }

 private:
  // False when the header is cut or malformed: the payload is then left alone.
  bool ReadDeliveryHeader(platform::ByteReader& reader);

  LPCSTR m_lpszPushAP = nullptr;
};

class CPushParse_X7Roam : public CPushParse {
 public:
  bool _get(LPCSTR lpszName, va_list args) override;
  void ParsePush(const BYTE* pMessage, DWORD nLength) override;

 private:
  bool ReadDeliveryHeader(platform::ByteReader& reader);
};

class CPushParse_X7Chain : public CPushParse {
 public:
  bool _get(LPCSTR lpszName, va_list args) override;
  void ParsePush(const BYTE* pMessage, DWORD nLength) override;
  DWORD GetPushLinkAsyncID() const { return m_dwPushLinkAsyncID; }

 protected:
  CTARpcUserInfo* FindPushUser() override;

 private:
  // False when the parse ends at the header (cut, or a push for an organisation user).
  bool ReadDeliveryHeader(platform::ByteReader& reader);

  DWORD m_dwPushLinkAsyncID = 0;
};

}  // namespace qor::zediv
