/*
 * Starts a TC client model from the engine's settings and lends it out until the engine shuts
 * down. If the start fails, the constructor cleans up and leaves a null model, which ModelOf then
 * reports as if the interface were off. Shutdown and the destructor share one flag, so the model
 * is cleaned up once and released last.
 */
#include "zediv5x/TcEngineModel.h"

#include "tcapi/CTcCliModel.h"
#include "zediv/CDUZodava.h"
#include "zediv/CZedivLog.h"
#include "zediv5x/CTcV5Call.h"

namespace qor::zediv {

namespace {

// An empty setting reaches the model as a null pointer instead of an empty string.
LPCSTR OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

TcEngineModel::TcEngineModel(CDUZodava& engine) {
  const EngineConfig& config = engine.GetConfig();
  const std::string& home = config.tcapiHomePath.empty() ? engine.GetHomeDir() : config.tcapiHomePath;
  m_pModel = new CTcCliModel(OrNull(home), OrNull(config.tcapiWorkPath), OrNull(config.tcapiUorg),
                             OrNull(config.tcapiUID), 0, kClientType, 0);
  char szError[128] = {};
  if (!m_pModel->Startup(szError, sizeof(szError))) {
    ZedivLogPrintf(1, "TcEngineModel: the TC client model did not start: %s", szError);
    m_pModel->Cleanup();
    m_pModel->Release();
    m_pModel = nullptr;
    return;
  }
  // Logins through the engine may end early at the key negotiation or at step 14.
  m_pModel->SetJobHook(&CTcV5Call::LoginJobHook, 0);
  m_pModel->m_bJobHook56 = 1;
}

TcEngineModel::~TcEngineModel() {
  if (m_pModel == nullptr) return;
  // Skipped after Shutdown, which has cleaned up already and left just the release to do here.
  if (!m_bCleaned) m_pModel->Cleanup();
  m_pModel->Release();
}

void TcEngineModel::Shutdown(int /*nWaitSeconds*/) {
  // The engine's jobs are delivered by now; the TC model's own workers stop with it.
  if (m_pModel != nullptr && !m_bCleaned) {
    m_pModel->Cleanup();
    m_bCleaned = true;
  }
}

std::unique_ptr<IEngineAttachment> TcEngineModel::Make(CDUZodava& engine) {
  if (!engine.GetConfig().tcapiEnable) return nullptr;
  return std::make_unique<TcEngineModel>(engine);
}

CTcCliModel* TcEngineModel::ModelOf(const CDUZodava* pEngine) {
  if (pEngine == nullptr) return nullptr;
  auto* pAttachment = dynamic_cast<TcEngineModel*>(pEngine->GetAttachment());
  // The cleaned model exists until the destructor runs, but lookups get null from Shutdown on.
  return pAttachment != nullptr && !pAttachment->m_bCleaned ? pAttachment->m_pModel : nullptr;
}

}  // namespace qor::zediv
