#pragma once
// A command of the caller's own over an engine connection: the caller sets "CmdNo", "Option"
// and "Body", and reads "CmdNo" and "Body" after completion, the body being the data of every
// answer fragment in arrival order. With "FragList" on the size of each fragment is kept
// ("FragCount", "FragDataLen"); a "JobNotify" callback is called once per fragment as it
// arrives. Sent unencrypted unless the caller turns "NoEncrypt" off.
//
// An option longer than the header can announce (255 bytes) or a body that does not fit in a
// frame is refused when the job runs (10019, 10018), nothing sent.

#include "zediv/CTABinaryJob.h"
#include "zediv/CTARawAnswer.h"

#include <vector>

namespace qor::zediv {

class CTAJob_RAW : public CTABinaryJob {
 public:
  static const CRTClass classRT;
  static constexpr int kMaxOption = 255;
  static constexpr int kMaxFrame = 0xFFFF;
  enum : DWORD { kBodyTooLarge = 10018, kOptionTooLarge = 10019 };

  CTAJob_RAW();
  ~CTAJob_RAW() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;

  WORD GetProtolNO() const { return m_wProtolNO; }

 protected:
  void BuildRequest() override;
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;

 private:
  // Adds the batch's fragments up to the last one; the messages go back afterwards.
  void TakeFragments(CTAPeerBase* pPeer);

  WORD m_wProtolNO = 0;
  CTARawAnswer m_answer;
  std::vector<BYTE> m_answerOption;
  bool m_bOptionTaken = false;
};

}  // namespace qor::zediv
