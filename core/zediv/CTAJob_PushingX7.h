#pragma once
// The jobs of the pushes by route (command 200), roaming (201) and chain (202): each keeps
// its own copy of the pushed body and decodes it once with its path's parser, in the
// completion filter before delivery, so the receiver reads the push's values through _get
// ("PushType", "PushMsg", "PushKickOut" ...) for as long as it holds the job. A receiver that
// sets "PushType" to 41205 before completion gets the push undecoded.
//
// Options go to the parser first and then to the job base.

#include "zediv/CPushParse.h"
#include "zediv/CTAJob_Pushing.h"

#include <memory>

namespace qor::zediv {

class CTAJob_PushingX7 : public CTAJob_Pushing {
 public:
  static const CRTClass classRT;

  CTAJob_PushingX7();
  ~CTAJob_PushingX7() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void OnCompletionFilter() override;

  CPushParse* GetParser() const { return m_pParser.get(); }

 protected:
  // The pushed packet: its option and body are copied into the job, which then completes.
  void OnAnswer(CTAPeerBase* pPeer, SKEP_TRANSACTION* pTrans) override;
  void SetParser(std::unique_ptr<CPushParse> pParser) { m_pParser = std::move(pParser); }

 private:
  // What the parser needs of the job's client.
  PushParseContext MakeParseContext() const;

  std::unique_ptr<CPushParse> m_pParser;
};

class CTAJob_PushingX7ByRoute : public CTAJob_PushingX7 {
 public:
  static const CRTClass classRT;
  CTAJob_PushingX7ByRoute();
  ~CTAJob_PushingX7ByRoute() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

class CTAJob_PushingX7ByRoam : public CTAJob_PushingX7 {
 public:
  static const CRTClass classRT;
  CTAJob_PushingX7ByRoam();
  ~CTAJob_PushingX7ByRoam() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

class CTAJob_PushingX7ByChain : public CTAJob_PushingX7 {
 public:
  static const CRTClass classRT;
  CTAJob_PushingX7ByChain();
  ~CTAJob_PushingX7ByChain() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

}  // namespace qor::zediv
