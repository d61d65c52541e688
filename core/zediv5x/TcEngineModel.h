#pragma once
// The TC client model an engine keeps while its "TCAPI"/"Enable" setting is on: made and
// started with the engine, cleaned up when the engine shuts down or goes. The 5X clients make
// their TC clients on it and the TC call jobs run their steps against it.

#include "zediv/EngineExtensions.h"

#include <memory>

class CTcCliModel;

namespace qor::zediv {

class CDUZodava;

class TcEngineModel : public IEngineAttachment {
 public:
  static constexpr int kClientType = 14;

  explicit TcEngineModel(CDUZodava& engine);
  ~TcEngineModel() override;
  TcEngineModel(const TcEngineModel&) = delete;
  TcEngineModel& operator=(const TcEngineModel&) = delete;

  void Shutdown(int nWaitSeconds) override;

  // The engine's attachment maker.
  static std::unique_ptr<IEngineAttachment> Make(CDUZodava& engine);
  // The engine's TC client model, or null when its TC interface is off (or the library was
  // not registered before the engine was made).
  static CTcCliModel* ModelOf(const CDUZodava* pEngine);

  CTcCliModel* GetModel() const { return m_pModel; }

 private:
  CTcCliModel* m_pModel = nullptr;
  bool m_bCleaned = false;
};

}  // namespace qor::zediv
