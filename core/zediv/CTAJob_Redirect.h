#pragma once
// Relays an opaque request of another service through the INET server: the option part holds
// the request number, the target service and, with UseBridge, one more byte 1; the body is the
// caller's. Sent as 9908, or 9918 when NoTouch is set, never enciphered. The target's answer
// comes back as the job's body.

#include "zediv/CTABinaryJob.h"

#include <string>

namespace qor::zediv {

class CTAJob_Redirect : public CTABinaryJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 9908;
  static constexpr int kNoTouchCommand = 9918;
  static constexpr int kMaxFrame = 0xFFFF;

  CTAJob_Redirect();
  ~CTAJob_Redirect() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
  std::string GetDescription() const override;
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;

 protected:
  void BuildRequest() override;

 private:
  WORD m_wReqNo = 0;
  BYTE m_bTarget = 0;
  bool m_bUseBridge = false;
  bool m_bNoTouch = false;
};

}  // namespace qor::zediv
