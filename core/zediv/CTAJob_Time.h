#pragma once
// Two jobs that never use a connection. CTAJob_Time waits: run, it joins the engine's pending
// jobs and comes back through the completion filter at the first heartbeat at which its delay
// ("Time", seconds) has passed since it was run, carrying the error fields the caller gave it.
// CTAJob_Null arrives at once: run, it goes straight into the engine's default queue (never
// its own queue, never a filter) with the error type 7 it is made with unless the caller
// changed it, the caller's code and text, and "StringData".

#include "zediv/CTAOriginJob.h"

#include <string>

namespace qor::zediv {

class CTAJob_Time : public CTAOriginJob {
 public:
  static const CRTClass classRT;
  enum : DWORD { kChainFailed = 10005 };

  CTAJob_Time();
  ~CTAJob_Time() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  void Execute() override;

 private:
  DWORD m_dwStartTime = 0;
  int m_nTime = 0;
};

class CTAJob_Null : public CTAOriginJob {
 public:
  static const CRTClass classRT;

  CTAJob_Null();
  ~CTAJob_Null() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  // "StringData" (LPCSTR*): the job's own copy, valid while the job lives.
  int _get(LPCSTR lpszName, va_list args) override;
  void Execute() override;

 private:
  std::string m_strStringData;
};

}  // namespace qor::zediv
