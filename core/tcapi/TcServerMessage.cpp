/*
 * Reads two kinds of unrequested server message into records. Both readers reset their outputs
 * first, check the fixed part, and check a length field against the body before taking the bytes
 * behind it. The text reader copies its text out through a CPolymer, while the pushed-answer
 * reader hands back a view, so there the body must outlive the record.
 */
#include "tcapi/TcServerMessage.h"

#include "foundation/Bytes.h"
#include "ix/CPolymer.h"
#include "tcapi/TcAnswer.h"
#include "tcapi/TcServerInfo.h"

#include <vector>

namespace {

constexpr int kCodeBadDataLength = 10010;
// 应答返回的数据缓冲区长度非法。
constexpr char kTextBadDataLength[] = "\xd3\xa6\xb4\xf0\xb7\xb5\xbb\xd8\xb5\xc4\xca\xfd\xbe\xdd\xbb\xba\xb3\xe5"
                                      "\xc7\xf8\xb3\xa4\xb6\xc8\xb7\xc7\xb7\xa8\xa1\xa3";

// Answers false so that a reader can fill the error and leave in one statement; callers that want
// no error pass null.
bool FailMessage(TC_MESSAGE_ERROR* pError, int nCode, const char* pText) {
  if (pError != nullptr) *pError = TC_MESSAGE_ERROR{kTcLocalError, nCode, pText};
  return false;
}

constexpr size_t kTextExtensionAt = 16;
constexpr size_t kPushDataAt = 30;
constexpr uint32_t kMaxPushData = 65535;

}  // namespace

bool ReadTcTextMessage(std::span<const uint8_t> body, TC_MESSAGE_RECORD* pRecord, TC_MESSAGE_ERROR* pError) {
  *pRecord = TC_MESSAGE_RECORD();
  if (pError != nullptr) *pError = TC_MESSAGE_ERROR();
  const platform::ByteReader r(body);
  if (body.size() < kTextExtensionAt) return FailMessage(pError, TC_SERVER_INFO::kMalformed, kTcMalformedText);
  // The error was already reset, so this false carries type 0, which tells a message for someone
  // else from a malformed one.
  if (r.at<uint32_t>(0) != 0) return false;
  const auto nExt = r.at<uint32_t>(12);
  if (!r.fits(kTextExtensionAt, nExt)) return FailMessage(pError, TC_SERVER_INFO::kMalformed, kTcMalformedText);
  if (nExt == 0) return true;
  const std::span<const uint8_t> ext = r.sub(kTextExtensionAt, nExt);
  std::vector<BYTE> copy(ext.begin(), ext.end());
  CPolymer polymer;
  // An extension that cannot be read still leaves a valid message, only with an empty text.
  if (!polymer.Create(copy.data(), static_cast<DWORD>(copy.size()), static_cast<DWORD>(copy.size()))) return true;
  const long nText = polymer.GetItemLen(0);
  if (nText > 0) {
    const char* pText = reinterpret_cast<const char*>(polymer.GetItemPtr(0));
    pRecord->text.assign(pText, strnlen(pText, static_cast<size_t>(nText)));
  }
  return true;
}

bool ReadTcPushedAnswer(std::span<const uint8_t> body, TC_PUSHED_ANSWER* pAnswer, TC_MESSAGE_ERROR* pError) {
  *pAnswer = TC_PUSHED_ANSWER();
  if (pError != nullptr) *pError = TC_MESSAGE_ERROR();
  const platform::ByteReader r(body);
  if (body.size() < kPushDataAt) return FailMessage(pError, TC_SERVER_INFO::kMalformed, kTcMalformedText);
  // These two fields are set before the data length is checked, so they stay filled when the
  // answer is refused with 10010.
  pAnswer->bFuncType = body[0];
  pAnswer->wStructId = r.at<uint16_t>(1);
  const auto nData = r.at<uint32_t>(26);
  if (nData < 1 || nData > kMaxPushData || !r.fits(kPushDataAt, nData))
    return FailMessage(pError, kCodeBadDataLength, kTextBadDataLength);
  pAnswer->data = r.sub(kPushDataAt, nData);
  return true;
}
