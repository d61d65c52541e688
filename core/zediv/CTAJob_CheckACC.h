#pragma once
// The account check that ends a secured connect: the named query "checkacc" whose body is a
// record of the account's fields and whose answer must begin with a success row. A value that
// could change another field of the record refuses the job before anything is sent.

#include "zediv/CTAJob_InetTQL.h"

namespace qor::zediv {

class CTAJob_CheckACC : public CTAJob_InetTQL {
 public:
  static const CRTClass classRT;

  CTAJob_CheckACC();
  ~CTAJob_CheckACC() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  // Makes the account record the job's body; false (and the job refused when run) when a
  // type field is not a plain word.
  bool SetAccountInfo(LPCSTR lpszBTYPE, LPCSTR lpszATYPE, LPCSTR lpszAID, LPCSTR lpszSID, LPCSTR lpszPSWD,
                      LPCSTR lpszRYYB, LPCSTR lpszLYYB);

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

 private:
  bool m_bRefused = false;
};

}  // namespace qor::zediv
