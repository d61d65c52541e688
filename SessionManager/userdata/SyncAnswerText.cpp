#include "userdata/SyncAnswerText.h"

#include <vector>

namespace userdata {

SyncAnswerText::SyncAnswerText(const std::string& strFuncName, const char* lpText, int nLength, bool bJsonMixOnly) {
  if (!lpText || nLength <= 0) return;
  // The reader wants a terminated text.
  m_strText.assign(lpText, static_cast<size_t>(nLength));
  const size_t nul = m_strText.find('\0');
  if (nul != std::string::npos) m_strText.resize(nul);
  if (m_strText.empty()) return;
  const bool bJsonMix = bJsonMixOnly || m_strText.rfind("[[", 0) == 0;
  m_bParsed = bJsonMix
      ? m_ix.LoadFromJSONMIX(false, strFuncName.c_str(), m_strText.c_str(), static_cast<int>(m_strText.size()))
      : m_ix.CreateStructToNodeRead(strFuncName.c_str(), reinterpret_cast<const BYTE*>(m_strText.data()),
                                    static_cast<DWORD>(m_strText.size() + 1));
}

std::string SyncAnswerText::Field(const char* lpszKey, int nRoom) const {
  std::vector<char> buffer(static_cast<size_t>(nRoom), '\0');
  m_ix.GetItemValueFromKey(lpszKey, buffer.data(), static_cast<WORD>(nRoom));
  buffer.back() = '\0';
  return buffer.data();
}

std::string SyncAnswerText::Message(int nRoom) const {
  std::vector<char> message(static_cast<size_t>(nRoom), '\0');
  m_ix.GetErrmsg(message.data(), static_cast<WORD>(message.size()));
  message.back() = '\0';
  return message.data();
}

}  // namespace userdata
