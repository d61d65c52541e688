/*
 * Checks each piece of a dictionary against the digest, total and position its first piece set,
 * appends it to one buffer and answers the job's next step. Once a dictionary is whole or absent,
 * Advance must run before pieces of the next type.
 */
#include "tcapi/TcDictDownload.h"

#include <cstring>

namespace {

bool FailMismatch(TC_ANSWER_ERROR* pError) {
  if (pError != nullptr) *pError = {kTcLocalError, TcDictDownload::kMismatch, TcDictDownload::kMismatchText};
  return false;
}

}  // namespace

TcDictDownload::Step TcDictDownload::Accept(const TC_DICT_PIECE& piece, TC_ANSWER_ERROR* pError) {
  if (piece.piece.empty()) return Step::kNext;
  // Offset 0 starts the dictionary over even midway, dropping what was gathered.
  if (piece.dwOffset == 0) {
    std::memcpy(m_abDigest, piece.abDigest, 16);
    m_dwTotal = piece.dwTotal;
    m_abBuffer.clear();
  } else if (std::memcmp(m_abDigest, piece.abDigest, 16) != 0 || m_dwTotal != piece.dwTotal ||
             piece.dwOffset != m_abBuffer.size()) {
    FailMismatch(pError);
    return Step::kFailed;
  }
  // A piece that would run past the announced total is a lying answer, not more data.
  if (piece.piece.size() > m_dwTotal - m_abBuffer.size()) {
    // The buffer never exceeds the total, so the subtraction cannot wrap.
    FailMismatch(pError);
    return Step::kFailed;
  }
  m_abBuffer.insert(m_abBuffer.end(), piece.piece.begin(), piece.piece.end());
  return m_abBuffer.size() < m_dwTotal ? Step::kMore : Step::kInstall;
}

bool TcDictDownload::Advance() {
  std::memset(m_abDigest, 0, sizeof(m_abDigest));
  m_dwTotal = 0;
  m_abBuffer.clear();
  m_bFuncType = m_bFuncType == 0 ? 1 : m_bFuncType == 1 ? 2 : kDone;
  return m_bFuncType != kDone;
}
