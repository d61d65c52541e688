/*
 * Turns an answer buffer into an owned, terminated text, loads it into the IX reader in one of two
 * formats, and copies fields out through zero-filled buffers of a clamped size.
 */
#include "userdata/SyncAnswerText.h"

#include <algorithm>
#include <vector>

namespace userdata {

namespace {

// A room the reader can take: one byte at least (the terminator), a WORD at most.
size_t RoomOf(int nRoom) { return static_cast<size_t>(std::clamp(nRoom, 1, 65535)); }

}  // namespace

SyncAnswerText::SyncAnswerText(const std::string& strFuncName, const char* lpText, int nLength, bool bJsonMixOnly) {
  if (!lpText || nLength <= 0) return;
  // The reader wants a terminated text.
  m_strText.assign(lpText, static_cast<size_t>(nLength));
  const size_t nul = m_strText.find('\0');
  if (nul != std::string::npos) m_strText.resize(nul);
  if (m_strText.empty()) return;
  const bool bJsonMix = bJsonMixOnly || m_strText.rfind("[[", 0) == 0;
  // The JSONMIX loader is given the length without the terminator, the other one counts it: a
  // 10-byte text is passed as 10 or as 11.
  m_bParsed = bJsonMix
      ? m_ix.LoadFromJSONMIX(false, strFuncName.c_str(), m_strText.c_str(), static_cast<int>(m_strText.size()))
      : m_ix.CreateStructToNodeRead(strFuncName.c_str(), reinterpret_cast<const BYTE*>(m_strText.data()),
                                    static_cast<DWORD>(m_strText.size() + 1));
}

std::string SyncAnswerText::Field(const char* lpszKey, int nRoom) const {
  std::vector<char> buffer(RoomOf(nRoom), '\0');
  m_ix.GetItemValueFromKey(lpszKey, buffer.data(), static_cast<WORD>(buffer.size()));
  // Ends the text whatever the reader wrote: with nRoom 32 at most 31 bytes come back.
  buffer.back() = '\0';
  return buffer.data();
}

std::string SyncAnswerText::Message(int nRoom) const {
  std::vector<char> message(RoomOf(nRoom), '\0');
  m_ix.GetErrmsg(message.data(), static_cast<WORD>(message.size()));
  message.back() = '\0';
  return message.data();
}

}  // namespace userdata
