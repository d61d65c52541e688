/*
 * Reads the head and delivery header of pushes arriving by route, roam or chain, and leaves the
 * payload to the shared ParseByType. Each ParsePush checks binding and length, reads the fixed
 * numbers, and asks HasDeliveryHeader whether a header block follows. When ReadDeliveryHeader
 * returns false, decoding ends before the payload, yet values stored up to that point stay
 * readable through _get. The chain parser also keeps the link's async ID, by which the management
 * decoders find their user.
 */
#include "zediv/CPushParse_X7.h"

#include "zediv/CTARpcUserTable.h"
#include "zediv/CZedivLog.h"
#include "zediv/OptionText.h"
#include "zediv/WireText.h"

#include <cstring>

namespace qor::zediv {

namespace {

// A reader over the block alone cannot run past its end into the bytes that follow, however wrong
// the lengths inside it are.
platform::ByteReader Within(std::span<const uint8_t> bytes) { return platform::ByteReader(bytes); }

}  // namespace

// ---- route ---------------------------------------------------------------------------------

bool CPushParse_X7Route::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return false;
  ZedivLogPrintf(5, "CPushParse_X7Route::_get, %s", lpszName);
  if (opt::Is(lpszName, "PushAP")) {
    if (auto* pp = va_arg(args, LPCSTR*)) *pp = m_lpszPushAP;
    return true;
  }
  // No argument has been taken for an unmatched name, so the base can read the list from its
  // start.
  return CPushParse::_get(lpszName, args);
}

void CPushParse_X7Route::ParsePush(const BYTE* pMessage, DWORD nLength) {
  // The head is two 4-byte numbers, so 9 asks for at least one byte after it. A push of exactly 8
  // bytes is ignored and its type is not stored.
  if (!IsBound() || pMessage == nullptr || nLength < 9) return;
  platform::ByteReader reader(std::span<const uint8_t>(pMessage, nLength));
  m_dwPushType = reader.u32le();
  m_dwPushOption = reader.u32le();
  ZedivLogPrintf(5, "CPushParse_X7Route : type=%u,option=%u", m_dwPushType, m_dwPushOption);
  if (HasDeliveryHeader("CPushParse_X7Route") && !ReadDeliveryHeader(reader)) return;
  ParseByType(reader);
}

// The block holds the access point text, an inner block, the description and a level. The outer
// reader is used only to take the block, which leaves it at the payload for ParseByType.
bool CPushParse_X7Route::ReadDeliveryHeader(platform::ByteReader& reader) {
  const auto route = ReadWireBlock(reader);
  if (!route) return false;
  platform::ByteReader header = Within(*route);
  const auto ap = ReadWireText(header);
  if (!ap) return false;
  m_lpszPushAP = ap->data();
  ZedivLogPrintf(5, "CPushParse_X7Route : ap=%s", m_lpszPushAP);
  const auto inner = ReadWireBlock(header);
  if (!inner) return false;
  // An empty inner block is accepted and simply names no recipient; the description and level are
  // still read.
  if (!inner->empty()) {
    platform::ByteReader who = Within(*inner);
    // The first byte selects the form: nonzero means an organisation ID and UID follow, zero means
    // the rest is user state for the access point's user.
    if (who.u8() != 0) {
      m_dwPushOrgID = who.u32le();
      const auto uid = ReadWireText(who);
      if (!who.ok()) return false;
      m_lpszPushUID = uid->data();
      ZedivLogPrintf(5, "CPushParse_X7Route : OrgID=%u, UID=%s", m_dwPushOrgID, m_lpszPushUID);
    } else if (CTARpcUserInfo* pUser = FindUserByAccessPoint(m_lpszPushAP)) {
      // The lookup gave a reference along with the user, so DelRef must follow once the state has
      // been read.
      pUser->SerializeUserR(who);
      pUser->DelRef("CPushParse_X7Route::Set()");
    }
  }
  const auto desc = ReadWireText(header);
  const DWORD dwLevel = header.u32le();
  // One check covers both the description and the level, and it has to pass before desc is
  // dereferenced.
  if (!header.ok()) return false;
  m_strPushCmdDesc.assign(*desc);
  ZedivLogPrintf(5, "CPushParse_X7Route : PushingLv=%u, Desc=%s", dwLevel, m_strPushCmdDesc.c_str());
  return true;
}

// ---- roam ----------------------------------------------------------------------------------

bool CPushParse_X7Roam::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return false;
  ZedivLogPrintf(5, "CPushParse_X7Roam::_get, %s", lpszName);
  return CPushParse::_get(lpszName, args);
}

void CPushParse_X7Roam::ParsePush(const BYTE* pMessage, DWORD nLength) {
  if (!IsBound() || pMessage == nullptr || nLength < 9) return;
  platform::ByteReader reader(std::span<const uint8_t>(pMessage, nLength));
  m_dwPushType = reader.u32le();
  m_dwPushOption = reader.u32le();
  ZedivLogPrintf(5, "CPushParse_X7Roam : type=%u,option=%u", m_dwPushType, m_dwPushOption);
  if (HasDeliveryHeader("CPushParse_X7Roam") && !ReadDeliveryHeader(reader)) return;
  ParseByType(reader);
}

// The block holds node, session, organisation ID, UID, description and level, in that order. The
// fields are stored as they are read, so a header rejected at the level still leaves the earlier
// ones set.
bool CPushParse_X7Roam::ReadDeliveryHeader(platform::ByteReader& reader) {
  const auto roam = ReadWireBlock(reader);
  if (!roam) return false;
  platform::ByteReader header = Within(*roam);
  m_dwAPNode = header.u32le();
  m_dwAPSession = header.u32le();
  m_dwPushOrgID = header.u32le();
  const auto uid = ReadWireText(header);
  if (!uid) return false;
  m_lpszPushUID = uid->data();
  const auto desc = ReadWireText(header);
  if (!desc) return false;
  m_strPushCmdDesc.assign(*desc);
  const DWORD dwLevel = header.u32le();
  // Levels 0 to 31 pass; 32 ends the decoding and the payload is not read.
  if (!header.ok() || dwLevel > kMaxPushingLevel) return false;
  ZedivLogPrintf(5, "CPushParse_X7Roam : PushingLv=%u", dwLevel);
  return true;
}

// ---- chain ---------------------------------------------------------------------------------

bool CPushParse_X7Chain::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return false;
  ZedivLogPrintf(5, "CPushParse_X7Chain::_get, %s", lpszName);
  if (opt::Is(lpszName, "PushLinkAsyncID")) {
    if (int* p = va_arg(args, int*)) *p = static_cast<int>(m_dwPushLinkAsyncID);
    return true;
  }
  if (opt::Is(lpszName, "PushCmdDesc")) {
    if (auto* pp = va_arg(args, LPCSTR*)) *pp = m_strPushCmdDesc.c_str();
    return true;
  }
  return CPushParse::_get(lpszName, args);
}

void CPushParse_X7Chain::ParsePush(const BYTE* pMessage, DWORD nLength) {
  // Three 4-byte numbers make a head of 12 bytes, and at least one more byte must follow.
  if (!IsBound() || pMessage == nullptr || nLength < 13) return;
  platform::ByteReader reader(std::span<const uint8_t>(pMessage, nLength));
  // Must be stored before ParseByType runs, because FindPushUser uses it as its lookup key.
  m_dwPushLinkAsyncID = reader.u32le();
  m_dwPushType = reader.u32le();
  m_dwPushOption = reader.u32le();
  ZedivLogPrintf(5, "CPushParse_X7Chain : type=%u,option=%u", m_dwPushType, m_dwPushOption);
  if (HasDeliveryHeader("CPushParse_X7Chain") && !ReadDeliveryHeader(reader)) return;
  ParseByType(reader);
}

bool CPushParse_X7Chain::ReadDeliveryHeader(platform::ByteReader& reader) {
  const auto chain = ReadWireBlock(reader);
  if (!chain) return false;
  platform::ByteReader header = Within(*chain);
  const auto inner = ReadWireBlock(header);
  // The first byte of the inner block selects the form below, so an empty one cannot be used here,
  // unlike in the route header.
  if (!inner || inner->empty()) return false;
  if ((*inner)[0] != 0) {
    // In this form the organisation ID and UID come after the inner block, not inside it.
    // Returning false makes ParsePush skip the payload, so a receiver gets the head, these two
    // values and nothing decoded by type.
    m_dwPushOrgID = header.u32le();
    const auto uid = ReadWireText(header);
    if (uid) m_lpszPushUID = uid->data();
    ZedivLogPrintf(5, "CPushParse_X7Chain : OrgID=%u, UID=%s", m_dwPushOrgID, opt::OrEmpty(m_lpszPushUID));
    return false;
  }
  const auto desc = ReadWireText(header);
  if (!desc) return false;
  m_strPushCmdDesc.assign(*desc);
  const DWORD dwLevel = header.u32le();
  if (!header.ok() || dwLevel > kMaxPushingLevel) return false;
  ZedivLogPrintf(5, "CPushParse_X7Chain : CmdDesc=%s, PushingLv=%u", m_strPushCmdDesc.c_str(), dwLevel);
  return true;
}

// Called from the user and session management decoders through ParseByType. It finds the user by
// the call this push is linked to, and those decoders drop the reference with DelRef; a null
// result makes them leave without changing anyone.
CTARpcUserInfo* CPushParse_X7Chain::FindPushUser() {
  if (Context().pUsers == nullptr) return nullptr;
  return Context().pUsers->FindTransaction(m_dwPushLinkAsyncID);
}

}  // namespace qor::zediv
