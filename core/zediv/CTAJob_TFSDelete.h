#pragma once
// Deletes a file of the server's file store: a named query "QORDFS.Delete" whose answer is
// one result byte (0: deleted). Options: "TFSParam" (remote path, cache-only int),
// "TFSParamRemotePath" (text), "TFSParamOnlyCache" (int); others as a named query. A finished
// job carries no body.

#include "zediv/CTAJob_InetTQL.h"

#include <string>

namespace qor::zediv {

class CTAJob_TFSDelete : public CTAJob_InetTQL {
 public:
  static const CRTClass classRT;

  CTAJob_TFSDelete();
  ~CTAJob_TFSDelete() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  const std::string& GetRemotePath() const { return m_strRemotePath; }

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

 private:
  std::string m_strRemotePath;
  bool m_bCacheOnly = false;
};

}  // namespace qor::zediv
