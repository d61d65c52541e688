#pragma once
// Four INET jobs with a fixed command and a fixed body, sent unenciphered; the server's answer
// is the job's body. CTAJob_Version reports the client's build name (at most 15 characters),
// type and version (22 bytes, 9909); CTAJob_Patch sends 42 zero bytes (9910); CTAJob_Download
// (9911) and CTAJob_Publish (9912) send no body.

#include "zediv/CTABinaryJob.h"

#include <string>

namespace qor::zediv {

class CTAIdentity;

// The shared request builder: the command with the body the class makes.
class CTAFixedRequestJob : public CTABinaryJob {
 protected:
  void BuildRequest() override;
  virtual int Command() const = 0;
  virtual std::string FixedBody() const { return {}; }
};

class CTAJob_Version : public CTAFixedRequestJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 9909;
  static constexpr size_t kBodySize = 22;
  CTAJob_Version();
  ~CTAJob_Version() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
  // BuildName in 16 bytes (NUL-terminated), ClientType (2), ClientVer (4), little-endian.
  static std::string VersionBody(const CTAIdentity* pIdentity);

 protected:
  int Command() const override { return kCommand; }
  std::string FixedBody() const override;
};

class CTAJob_Patch : public CTAFixedRequestJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 9910;
  static constexpr size_t kBodySize = 42;
  CTAJob_Patch();
  ~CTAJob_Patch() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  int Command() const override { return kCommand; }
  std::string FixedBody() const override { return std::string(kBodySize, '\0'); }
};

class CTAJob_Download : public CTAFixedRequestJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 9911;
  CTAJob_Download();
  ~CTAJob_Download() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  int Command() const override { return kCommand; }
};

class CTAJob_Publish : public CTAFixedRequestJob {
 public:
  static const CRTClass classRT;
  static constexpr int kCommand = 9912;
  CTAJob_Publish();
  ~CTAJob_Publish() override;
  const CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  int Command() const override { return kCommand; }
};

}  // namespace qor::zediv
