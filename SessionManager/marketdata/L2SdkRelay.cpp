/*
 * Carries JSON between the bridge's jobs and the SDK channel. Forward picks jobs by name, takes
 * the "Content" object out of the body and posts it as text; OnAnswer and OnPush hand the SDK's
 * texts to the converter as options, and drop them when there is none.
 */
#include "marketdata/L2SdkRelay.h"

#include "marketdata/CProtocolSZSDK2QORSrc.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <cstring>

namespace {

constexpr LPCSTR kSessionName = "HQSession";
constexpr LPCSTR kRequestName = "Local:ProtocolSZSDK2QORSrc";

}  // namespace

L2SdkRelay::L2SdkRelay(qor::mobile::IAppCore* pICore, L2SdkChannel* pChannel) : m_pICore(pICore), m_pChannel(pChannel) {
  // The channel keeps a bare pointer to this object until the destructor clears it, so the channel
  // must outlive the relay.
  if (m_pChannel) m_pChannel->SetReceiver(this);
}

L2SdkRelay::~L2SdkRelay() {
  if (m_pChannel) m_pChannel->SetReceiver(nullptr);
}

// Looked up anew on each call, so no pointer to a client or converter is kept between calls.
qor::mobile::IDataService* L2SdkRelay::Converter() {
  if (!m_pICore) return nullptr;
  qor::mobile::IMBClient* pIClient = m_pICore->FindMBClientBySessionName(kSessionName);
  if (!pIClient) return nullptr;
  return m_pICore->GetDataService(pIClient, CProtocolSZSDK2QORSrc::kServiceName);
}

bool L2SdkRelay::Forward(qor::zediv::IJob* pIJob) {
  if (!pIJob || !m_pChannel) return false;
  char szName[64] = {};
  pIJob->Get("Name", szName, static_cast<int>(sizeof szName));
  if (std::strcmp(szName, kRequestName) != 0) return false;
  LPCVOID pBody = nullptr;
  int nBody = 0;
  pIJob->Get("Body", &pBody, &nBody);
  if (!pBody || nBody <= 0) return false;
  // The body ends in its NUL.
  const LPCSTR lpText = static_cast<LPCSTR>(pBody);
  // Bounded by the body's length, so a body without a NUL is not read past its end.
  const int nText = static_cast<int>(strnlen(lpText, static_cast<size_t>(nBody)));
  CJsonVariant* pAnswer = CJson::ParseTextLen(lpText, nText, 936, 936);
  CJsonVariant* pContent =
      CJsonVariant::GetType(pAnswer) == JT_OBJECT ? CJsonVariant::GetItem(pAnswer, "Content") : nullptr;
  // Kept in a flag because both JSON references are released before the result is decided.
  const bool bRequest = CJsonVariant::GetType(pContent) == JT_OBJECT;
  TClibStr text;
  if (bRequest) CJsonVariant::Render(pContent, TRUE, text);
  CJsonVariant::Release(pContent);
  CJsonVariant::Release(pAnswer);
  if (!bRequest) return false;
  m_pChannel->Post(text.GetString());
  return true;
}

void L2SdkRelay::OnAnswer(const std::string& json) {
  if (qor::mobile::IDataService* pIConverter = Converter()) pIConverter->SetOpt("SetAnsData", json.c_str());
}

void L2SdkRelay::OnPush(const std::string& json, const std::string& code, int nMarket) {
  if (qor::mobile::IDataService* pIConverter = Converter())
    pIConverter->SetOpt("SetPushData", json.c_str(), code.c_str(), nMarket);
}
