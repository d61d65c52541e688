// The answer decoders of CTcJob that no login step reaches (version, location, host values
// and branch information), the call-trace report of answers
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
#include <optional>
#include <string>
#include <vector>

namespace {

// The job's function id that marks a password change; TakeChangedPassword ignores each other id.
constexpr WORD kPasswordChangeId = 106;
constexpr WORD kNewPasswordField = 136;
constexpr DWORD kPasswordBufferSize = 4096;
// First of three consecutive items: host texts are read from items 8, 9 and 10, branch texts from
// 11, 12 and 13.
constexpr BYTE kHostTextItem = 8;
constexpr BYTE kBranchTextItem = 11;

// Item `cKey` as a text up to its first zero byte, or nothing when the item is absent.
std::optional<std::string> ItemText(const CPolymer& poly, BYTE cKey) {
  if (!poly.HasItem(cKey)) return std::nullopt;
  const char* p = reinterpret_cast<const char*>(poly.GetItemPtr(cKey));
  const long nLength = poly.GetItemLen(cKey);
  // An item that is present but empty gives an empty text, so a setter can tell it from an absent
  // item, which gives null.
  if (p == nullptr || nLength <= 0) return std::string();
  // The item's length bounds the scan, so a text without a zero byte is not read past its end.
  return std::string(p, strnlen(p, static_cast<size_t>(nLength)));
}

// Three texts from items `cFirst` to `cFirst` + 2, as the setters take them: null when absent.
struct ItemTexts {
  std::optional<std::string> a[3];
  ItemTexts(const CPolymer& poly, BYTE cFirst) {
    for (BYTE i = 0; i < 3; ++i) a[i] = ItemText(poly, static_cast<BYTE>(cFirst + i));
  }
  // The pointer belongs to this object, so callers keep the ItemTexts in a named local until the
  // setter has returned.
  LPCSTR operator[](int i) const { return a[i] ? a[i]->c_str() : nullptr; }
};

}  // namespace

// Opens the extension only to check that it can be read; nothing in it is stored. As in the other
// decoders here, a failure completes the job with the error and returns 0.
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
  // With no address in the answer, or no peer, nothing is stored and the step still counts as
  // successful.
  if (bFound && pPeer != nullptr) {
    CLIB_IP ip{};
    std::memcpy(ip.b, abAddress, sizeof(abAddress));
    pPeer->SetServerSeenAddr(ip, 0);
  }
  return 2;
}

int CTcJob::RecvHostValues(const TcAnswer& answer) {
  TC_ANSWER_ERROR error;
  std::string store;
  CPolymer poly;
  if (!TcOpenAnswerExtension(answer, 24, 28, &store, &poly, &error)) {
    CompleteWith(error);
    return 0;
  }
  CTcPeer* pPeer = GetTcPeer();
  // Item 8 decides whether host values are passed on at all; items 9 and 10 may be absent and then
  // arrive as null.
  if (pPeer != nullptr && poly.HasItem(kHostTextItem)) {
    const ItemTexts texts(poly, kHostTextItem);
    pPeer->SetHostInfo(this, answer.Reader().at<uint32_t>(20), answer.Reader().at<uint32_t>(16), texts[0], texts[1],
                       texts[2]);
  }
  return 2;
}

int CTcJob::RecvBranchInfoAnswer(const TcAnswer& answer) {
  TC_ANSWER_ERROR error;
  std::string store;
  CPolymer poly;
  if (!TcOpenAnswerExtension(answer, 24, 28, &store, &poly, &error)) {
    CompleteWith(error);
    return 0;
  }
  // Branch values go to the client, not to the peer as host values do, and no item has to be
  // present for the call.
  if (CTcClient* pClient = GetTcClient()) {
    const ItemTexts texts(poly, kBranchTextItem);
    pClient->SetBranchInfo(this, answer.Reader().at<uint32_t>(20), answer.Reader().at<uint32_t>(16), texts[0], texts[1],
                           texts[2]);
  }
  return 2;
}

void CTcJob::TraceAnswer(CIXCommon& ix, DWORD dwCallSerial, DWORD dwServerValue) {
  const DWORD adwValues[8] = {m_dwRequestValue, m_dwJobSerial, dwCallSerial, 0, 0, 0, 0, dwServerValue};
  m_pTcModel->TraceCall(GetTcClient(), this, &ix, 0, adwValues);
}

void CTcJob::TakeChangedPassword() {
  CTcClient* pClient = GetTcClient();
  // Runs for each finished job, so everything but a successful password change must leave here.
  if (pClient == nullptr || GetErrorType() != 0 || m_bFuncType != 0 || m_wFuncId != kPasswordChangeId) return;
  if ((pClient->GetOptions() & CTcClient::kOptionNoPassword) != 0) return;
  {
    std::vector<char> buffer(kPasswordBufferSize, '\0');
    // A null default makes an absent field return null, and the client keeps its old password.
    if (m_result.GetParameterSet().GetString(kNewPasswordField, buffer.data(), kPasswordBufferSize, nullptr) !=
        nullptr) {
      pClient->SetSecretText(1, buffer.data());
    }
    // Freeing the vector would leave the password readable in the heap, so the buffer is wiped
    // first, whether or not a field was found.
    platform::secureWipe(buffer.data(), buffer.size());
  }
  pClient->SetLoginExtText(*m_result.GetIXCommon());
}
