#pragma once
// The caller-visible part of every engine job: the IJob interface, the job type, the job
// data and extra texts, the fragment number, and the option bytes and body the caller sets
// before Execute and reads back after completion.
//
// Options follow IObject's contract: "Option"/"Body" copy the bytes (nothing changes for no
// bytes or length 0), texts read are copied into the caller's buffer. Unknown names are logged
// at level 5 and answer -1. The option and body views normally point into buffers the job
// owns; a fragment-reading job may point them into its first answer fragment instead.

#include "clib/ClibTypes.h"
#include "zediv/CRTObject.h"
#include "zediv/IObject.h"

#include <string>
#include <vector>

namespace qor::zediv {

class CTAJob : public CRTObject, public IJob {
 public:
  CTAJob() = default;
  ~CTAJob() override = default;
  CTAJob(const CTAJob&) = delete;
  CTAJob& operator=(const CTAJob&) = delete;

  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override {}

  // Without an engine part there is nothing to convert to.
  virtual IJob* ToIJob() { return nullptr; }

  LPCSTR GetJobDataString() const { return m_strJobData.c_str(); }
  void SetJobDataString(LPCSTR lpszText) { m_strJobData = lpszText != nullptr ? lpszText : ""; }
  LPCSTR GetJobExtraString() const { return m_strJobExtra.c_str(); }
  void SetJobExtraString(LPCSTR lpszText) { m_strJobExtra = lpszText != nullptr ? lpszText : ""; }
  int GetJobType() const { return m_nJobType; }
  void SetJobType(int nType) { m_nJobType = nType; }
  int GetFragNo() const { return m_nFragNo; }
  void SetFragNo(int nFragNo) { m_nFragNo = nFragNo; }

  const BYTE* GetOption() const { return m_pOption; }
  int GetOptionLength() const { return m_nOptionLength; }
  const BYTE* GetBody() const { return m_pBody; }
  int GetBodyLength() const { return m_nBodyLength; }
  void SetOption(const void* pData, int nLength);
  void SetBody(const void* pData, int nLength);
  // Option and body become empty and their buffers are given back.
  void ClearBuffers();
  // Views into bytes someone else keeps alive (a received answer fragment).
  void ViewOption(const BYTE* pData, int nLength);
  void ViewBody(const BYTE* pData, int nLength);

 protected:
  // A text into the caller's buffer, cut to size - 1 and terminated.
  static void CopyText(LPCSTR lpszText, va_list args);

 private:
  std::string m_strJobData;
  std::string m_strJobExtra;
  int m_nJobType = 0;
  int m_nFragNo = 0;
  const BYTE* m_pOption = nullptr;
  int m_nOptionLength = 0;
  std::vector<BYTE> m_option;
  const BYTE* m_pBody = nullptr;
  int m_nBodyLength = 0;
  std::vector<BYTE> m_body;
};

}  // namespace qor::zediv
