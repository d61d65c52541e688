// The protected values of a TC client: the two login secrets, a token with its kind and the
// secret the SSL connect hooks read, kept scrambled and re-keyed on the client's timer.

#include "clib/ClibVerify.h"
#include "foundation/Secret.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

using SlotText = platform::Secret<std::array<char, SANDBOX_CNT_MAX>>;

// A new random layout may not hold a long value (the slots' places are random), so the
// store is laid out again until every value fits. A try that fails leaves no value behind:
// the next Reset overwrites the whole store.
constexpr int kLayoutTries = 64;

bool StoreAll(CSandBox& store, const SlotText (&texts)[CTcClient::kSecretSlots]) {
  for (int nTry = 0; nTry < kLayoutTries; ++nTry) {
    store.Reset();
    bool bAll = true;
    for (UINT i = 0; bAll && i < CTcClient::kSecretSlots; ++i) bAll = store.SetData(i, texts[i]->data()) != FALSE;
    if (bAll) return true;
  }
  return false;
}

void ReadAll(CSandBox& store, SlotText (&texts)[CTcClient::kSecretSlots]) {
  for (UINT i = 0; i < CTcClient::kSecretSlots; ++i) {
    if (!store.GetData(i, texts[i]->data(), SANDBOX_CNT_MAX)) texts[i]->at(0) = 0;
  }
}

}  // namespace

void CTcClient::ResetSecretsLocked() {
  m_store.Reset();
  for (UINT i = 0; i < kSecretSlots; ++i) m_store.SetData(i, "");
}

// Every slot goes through a buffer of its full size, so re-keying never shortens a value.
void CTcClient::Rekey() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  SlotText texts[kSecretSlots];
  ReadAll(m_store, texts);
  StoreAll(m_store, texts);
}

// Under the caller's lock. A value the store cannot hold in any layout is refused and the
// other values stay as they were.
bool CTcClient::StoreSecretLocked(int nSlot, LPCSTR lpszText) {
  if (std::strlen(lpszText) > static_cast<size_t>(CSandBox::kMaxTextLength)) return false;
  SlotText old[kSecretSlots];
  ReadAll(m_store, old);
  if (m_store.SetData(static_cast<UINT>(nSlot), lpszText)) return true;
  SlotText texts[kSecretSlots];
  for (int i = 0; i < kSecretSlots; ++i) std::memcpy(texts[i]->data(), old[i]->data(), SANDBOX_CNT_MAX);
  std::snprintf(texts[nSlot]->data(), SANDBOX_CNT_MAX, "%s", lpszText);
  if (StoreAll(m_store, texts)) return true;
  StoreAll(m_store, old);
  return false;
}

LPSTR CTcClient::GetSecretText(int nSlot, LPSTR lpszOut, int nSize) {
  if (lpszOut == nullptr || nSize <= 0) return lpszOut;
  lpszOut[0] = 0;
  if (nSlot < 0 || nSlot >= kSecretSlots) return lpszOut;
  CTcClient* p = this;
  for (int i = 0; i < kMaxLinkDepth; ++i) {
    std::lock_guard<std::recursive_mutex> lock(p->m_lock);
    if (p->m_pLink == nullptr) {
      if (!p->m_store.GetData(static_cast<UINT>(nSlot), lpszOut, static_cast<UINT>(nSize))) lpszOut[0] = 0;
      return lpszOut;
    }
    p = p->m_pLink;
  }
  return lpszOut;
}

BYTE CTcClient::GetSecretKind() {
  CTcClient* p = GetLastClient();
  std::lock_guard<std::recursive_mutex> lock(p->m_lock);
  return p->m_bSecretKind;
}

void CTcClient::SetLoginSecrets(BYTE bUidType, LPCSTR lpszUid, LPCSTR lpszSecret1, LPCSTR lpszSecret0) {
  CTcClient* p = this;
  for (int i = 0; i < kMaxLinkDepth && p != nullptr; ++i, p = p->m_pLink) {
    p->m_bUidType = bUidType;
    std::snprintf(p->m_szUid, sizeof(p->m_szUid), "%s", lpszUid != nullptr ? lpszUid : "");
    std::lock_guard<std::recursive_mutex> lock(p->m_lock);
    p->StoreSecretLocked(1, lpszSecret1 != nullptr ? lpszSecret1 : "");
    p->StoreSecretLocked(0, lpszSecret0 != nullptr ? lpszSecret0 : "");
  }
}

BOOL CTcClient::SetSecretText(int nSlot, LPCSTR lpszText, BYTE bKind) {
  if (nSlot < 0 || nSlot >= kSecretSlots) return FALSE;
  LPCSTR lpszValue = lpszText != nullptr ? lpszText : "";
  if (nSlot <= 1) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return StoreSecretLocked(nSlot, lpszValue) ? TRUE : FALSE;
  }
  BOOL bDone = TRUE;
  CTcClient* p = this;
  for (int i = 0; i < kMaxLinkDepth && p != nullptr; ++i, p = p->m_pLink) {
    std::lock_guard<std::recursive_mutex> lock(p->m_lock);
    if (nSlot == 2) p->m_bSecretKind = bKind;
    if (!p->StoreSecretLocked(nSlot, lpszValue)) bDone = FALSE;
  }
  return bDone;
}

bool CTcClient::VerifyPassword(LPCSTR lpszText, bool bThrottle) {
  // Read through a link, a password is always checked with the slow-down on.
  const bool bThroughLink = m_pLink != nullptr;
  CTcClient* p = GetLastClient();
  std::lock_guard<std::recursive_mutex> lock(p->m_lock);
  if ((p->m_dwOptions & kOptionNoPassword) != 0) return false;
  return p->m_store.CheckData(1, lpszText != nullptr ? lpszText : "", (bThrottle || bThroughLink) ? 1 : 0);
}

void CTcClient::SetSecretPenaltySleep(CSandBox::PenaltySleep fn) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_store.SetPenaltySleep(fn);
}
