// The answer decoders of CTcJob that no login step reaches, the call-trace report of answers
// and the client's new password after a password change.
#include "clib/ClibTypes.h"
#include "foundation/Secret.h"
#include "ix/CIXCommon.h"
#include "ix/CPolymer.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcJob.h"
#include "tcapi/CTcPeer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr WORD kPasswordChangeId = 106;
constexpr WORD kNewPasswordField = 136;
constexpr DWORD kPasswordBufferSize = 4096;

}  // namespace

int CTcJob::RecvVersionAnswer(const TcAnswer& answer) {
  TC_ANSWER_ERROR error;
  std::string store;
  CPolymer poly;
  if (!TcOpenAnswerExtension(answer, 24, 28, &store, &poly, &error)) {
    CompleteWith(error);
    return 0;
  }
  return 2;
}

int CTcJob::RecvLocationAnswer(const TcAnswer& answer) {
  TC_ANSWER_ERROR error;
  BYTE abAddress[16];
  bool bFound = false;
  if (!TcReadSeenAddress(answer, abAddress, &bFound, &error)) {
    CompleteWith(error);
    return 0;
  }
  CTcPeer* pPeer = GetTcPeer();
  if (bFound && pPeer != nullptr) {
    CLIB_IP ip{};
    std::memcpy(ip.b, abAddress, sizeof(abAddress));
    pPeer->SetServerSeenAddr(ip, 0);
  }
  return 2;
}

void CTcJob::TraceAnswer(CIXCommon& ix, DWORD dwCallSerial, DWORD dwServerValue) {
  const DWORD adwValues[8] = {m_dwRequestValue, m_dwJobSerial, dwCallSerial, 0, 0, 0, 0, dwServerValue};
  m_pTcModel->TraceCall(GetTcClient(), this, &ix, 0, adwValues);
}

void CTcJob::TakeChangedPassword() {
  CTcClient* pClient = GetTcClient();
  if (pClient == nullptr || GetErrorType() != 0 || m_bFuncType != 0 || m_wFuncId != kPasswordChangeId) return;
  if ((pClient->GetOptions() & CTcClient::kOptionNoPassword) != 0) return;
  {
    std::vector<char> buffer(kPasswordBufferSize, '\0');
    if (m_result.GetParameterSet().GetString(kNewPasswordField, buffer.data(), kPasswordBufferSize, nullptr) !=
        nullptr) {
      pClient->SetSecretText(1, buffer.data());
    }
    platform::secureWipe(buffer.data(), buffer.size());
  }
  pClient->SetLoginExtText(*m_result.GetIXCommon());
}
