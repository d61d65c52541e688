#pragma once
// Named queries (9803): an opaque body sent to the server function a call name chooses, the
// answer's fragments joined into the job's body. Calls whose names match a named-query route
// carry the relation info the server last returned for the route's cluster ("RI"), or ask for
// it ("RIR"); an answer's option part may bring a new one, and the codes -7431 to -7429 drop
// it. CTAJob_InetTJS and CTAJob_IX are the same job under other class names.

#include "zediv/CTABinaryJob.h"

#include <string>

class CJsonVariant;

namespace qor::zediv {

class CTAOptionRoutes;
struct CTAOptionRoute;

class CTAJob_InetTQL : public CTABinaryJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 9803;
  static constexpr int kMaxBody = 0xFFFF;

  CTAJob_InetTQL();
  ~CTAJob_InetTQL() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  std::string GetDescription() const override;
  // "Name" (text), "OptionRIJS" (key, value; an empty key parses the value as the object).
  int _set(LPCSTR lpszName, va_list args) override;
  // "Name" (LPCSTR*), "OptionRIJS" (key, buffer, size).
  int _get(LPCSTR lpszName, va_list args) override;

  // The engine's named-query routes; none: no call is routed.
  void SetRoutes(const CTAOptionRoutes* pRoutes) { m_pRoutes = pRoutes; }
  const std::string& GetName() const { return m_strName; }
  // The routing object as compact JSON ("" without members).
  std::string OptionText() const;

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
  void SetName(LPCSTR lpszName);

 private:
  const CTAOptionRoute* Route() const;
  void SetMember(LPCSTR lpszKey, LPCSTR lpszValue);

  std::string m_strName;
  CJsonVariant* m_pOptionRIJS = nullptr;
  const CTAOptionRoutes* m_pRoutes = nullptr;
  int m_nFragmentsSeen = 0;
  std::string m_joined;
};

class CTAJob_InetTJS : public CTAJob_InetTQL {
 public:
  static const CRTClass classRT;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

class CTAJob_IX : public CTAJob_InetTQL {
 public:
  static const CRTClass classRT;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

}  // namespace qor::zediv
