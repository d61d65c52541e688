/*
 * Splits an answer frame into mark and body, and joins the bodies handed to Add into one buffer.
 */
#include "zediv/CTARawAnswer.h"

#include "zediv/CTAFamily.h"

namespace qor::zediv {

// The body is a view into the frame, not a copy, so the frame must outlive it. After a false
// return out is empty.
bool CTARawAnswer::ReadFragment(int nFamily, std::span<const uint8_t> frame, Fragment& out) {
  out = Fragment();
  CTAAnswerIds ids;
  CTALayout layout;
  if (!CTAFamily::ReadAnswerIds(nFamily, frame, ids) || !CTAFamily::GetAnswerLayout(nFamily, frame, layout)) {
    return false;
  }
  out.nMark = ids.nFragmentFlag;
  // The layout never reaches past the frame.
  out.body = frame.subspan(static_cast<size_t>(layout.nBodyStart), static_cast<size_t>(layout.nBodyLength));
  return true;
}

void CTARawAnswer::Add(std::span<const uint8_t> body) {
  // Only fragments added while recording get an entry, so index 0 is the first recorded one.
  if (m_bRecording) m_sizes.push_back(static_cast<DWORD>(body.size()));
  m_body.insert(m_body.end(), body.begin(), body.end());
}

bool CTARawAnswer::FragDataLen(int nIndex, int* pnSize) const {
  if (!m_bRecording || nIndex < 0 || nIndex >= FragCount() || pnSize == nullptr) return false;
  *pnSize = static_cast<int>(m_sizes[static_cast<size_t>(nIndex)]);
  return true;
}

}  // namespace qor::zediv
