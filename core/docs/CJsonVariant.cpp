// JSON nodes: creation from the pool, access, the pending-member protocol and reference
// counting.
#include "docs/CJsonVariant.h"

#include "clib/ClibCLocale.h"
#include "clib/ClibVerify.h"
#include "docs/JsonNodePool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Objects at least this large look keys up through an index.
constexpr size_t kIndexFrom = 16;

bool KeyEquals(const TClibStr& strKey, LPCSTR lpKey, int nKey) {
  return strKey.GetLength() == nKey && std::memcmp(strKey.GetString(), lpKey, static_cast<size_t>(nKey)) == 0;
}

}  // namespace

void CJsonVariant::BuildIndex(CJsonChildren& children) {
  auto index = std::make_unique<std::unordered_map<std::string, int>>();
  index->reserve(children.items.size() * 2);
  for (size_t i = 0; i < children.items.size(); ++i) {
    const TClibStr& strKey = children.items[i]->m_strKey;
    // The first member of a key wins, as it does for a linear search.
    index->emplace(std::string(strKey.GetString(), static_cast<size_t>(strKey.GetLength())), static_cast<int>(i));
  }
  children.index = std::move(index);
}

int CJsonVariant::FindPlace(CJsonChildren& children, LPCSTR lpKey, int nKey) {
  if (children.items.size() >= kIndexFrom) {
    if (!children.index) BuildIndex(children);
    auto it = children.index->find(std::string(lpKey, static_cast<size_t>(nKey)));
    if (it == children.index->end()) return -1;
    int i = it->second;
    if (i < static_cast<int>(children.items.size()) &&
        KeyEquals(children.items[static_cast<size_t>(i)]->m_strKey, lpKey, nKey))
      return i;
    // A member was renamed in place: look again from scratch.
    BuildIndex(children);
    it = children.index->find(std::string(lpKey, static_cast<size_t>(nKey)));
    return it == children.index->end() ? -1 : it->second;
  }
  for (size_t i = 0; i < children.items.size(); ++i)
    if (KeyEquals(children.items[i]->m_strKey, lpKey, nKey)) return static_cast<int>(i);
  return -1;
}

namespace {

int CLength(LPCSTR lpsz) { return lpsz ? static_cast<int>(std::strlen(lpsz)) : 0; }

}  // namespace

CJsonVariant::CJsonVariant() = default;
CJsonVariant::~CJsonVariant() = default;

// ---- Creation ------------------------------------------------------------------------------

CJsonVariant* CJsonVariant::NewNode(int nType) {
  if (nType < JT_NULL || nType > JT_NUMBER) nType = JT_NULL;
  CJsonVariant* h = JsonNodePool::Instance().AllocNode();
  if (!h) return nullptr;
  if (!h->ResetChildren(nType)) {
    Release(h);
    return nullptr;
  }
  h->SetTypeBits(nType);
  return h;
}

CJsonVariant* CJsonVariant::NewScalar(int nType, LPCSTR lpText, int nLength) {
  CJsonVariant* h = NewNode(nType);
  if (h && nLength > 0) h->m_strValue.SetString(lpText, nLength);
  return h;
}

CJsonVariant* CJsonVariant::NewString(LPCSTR lpszText) { return NewScalar(JT_STRING, lpszText, CLength(lpszText)); }

CJsonVariant* CJsonVariant::NewStringLen(LPCSTR lpText, int nLength) {
  return NewScalar(JT_STRING, lpText, lpText ? nLength : 0);
}

CJsonVariant* CJsonVariant::NewBool(BOOL bValue) {
  return NewScalar(JT_BOOL, bValue ? "true" : "false", bValue ? 4 : 5);
}

CJsonVariant* CJsonVariant::NewInteger(int nValue) {
  char sz[16];
  return NewScalar(JT_NUMBER, sz, std::snprintf(sz, sizeof(sz), "%d", nValue));
}

CJsonVariant* CJsonVariant::NewUInt(UINT nValue) {
  char sz[16];
  return NewScalar(JT_NUMBER, sz, std::snprintf(sz, sizeof(sz), "%u", nValue));
}

CJsonVariant* CJsonVariant::NewInt64(INT64 nValue) {
  char sz[24];
  return NewScalar(JT_NUMBER, sz, std::snprintf(sz, sizeof(sz), "%lld", static_cast<long long>(nValue)));
}

CJsonVariant* CJsonVariant::NewUInt64(UINT64 nValue) {
  char sz[24];
  return NewScalar(JT_NUMBER, sz, std::snprintf(sz, sizeof(sz), "%llu", static_cast<unsigned long long>(nValue)));
}

CJsonVariant* CJsonVariant::NewDouble(int nDecimals, double dValue) {
  if (nDecimals < 0) nDecimals = 0;
  if (nDecimals > 64) nDecimals = 64;
  char sz[400];
  clib::detail::CCLocaleScope cLocale;
  int n = std::snprintf(sz, sizeof(sz), "%.*f", nDecimals, dValue);
  if (n >= static_cast<int>(sizeof(sz))) n = static_cast<int>(sizeof(sz)) - 1;
  return NewScalar(JT_NUMBER, sz, n);
}

CJsonVariant* CJsonVariant::NewChild(CJsonVariant* pParent, LPCSTR lpszKey, int nType) {
  CJsonVariant* h = NewNode(nType);
  if (!h) return nullptr;
  h->m_strKey = lpszKey;
  if (pParent && !AddChild(pParent, h)) {
    Release(h);
    return nullptr;
  }
  return h;
}

CJsonVariant* CJsonVariant::NewPending(CJsonVariant* pContainer, LPCSTR lpszKey, int nIndex, int nType) {
  if (pContainer && !pContainer->IsContainer()) return nullptr;
  CJsonVariant* h = NewNode(nType);
  if (!h) return nullptr;
  h->m_bType |= JF_PENDING;
  h->m_strKey = lpszKey;
  h->m_pPendingContainer = AddRef(pContainer);
  h->m_nPendingIndex = nIndex;
  return h;
}

CJsonVariant* CJsonVariant::NewPendingFor(CJsonVariant* pContainer, LPCSTR lpszKey, int nIndex) {
  return NewPending(pContainer, lpszKey, nIndex, JT_NULL);
}

CJsonVariant* CJsonVariant::Clone(CJsonVariant* h) {
  if (!h) return nullptr;
  CJsonVariant* pCopy = NewNode(h->Type());
  if (!pCopy) return nullptr;
  if (!CopyFrom(pCopy, h, TRUE)) {
    Release(pCopy);
    return nullptr;
  }
  return pCopy;
}

// ---- Children ------------------------------------------------------------------------------

void CJsonVariant::ReleaseChildren() {
  if (!m_pChildren) return;
  CJsonChildren* pChildren = m_pChildren;
  m_pChildren = nullptr;
  for (CJsonVariant* pChild : pChildren->items) Release(pChild);
  JsonNodePool::Instance().FreeChildren(pChildren);
}

bool CJsonVariant::ResetChildren(int nType) {
  ReleaseChildren();
  if (nType != JT_OBJECT && nType != JT_ARRAY) return true;
  m_pChildren = JsonNodePool::Instance().AllocChildren();
  if (m_pChildren) return true;
  clibVerifyFailed("", 0, nType == JT_ARRAY ? "pArray!=NULL" : "pList!=NULL");
  return false;
}

BOOL CJsonVariant::AddChild(CJsonVariant* pContainer, CJsonVariant* pChild) {
  return AddChildRef(pContainer, pChild, false);
}

BOOL CJsonVariant::AddChildRef(CJsonVariant* pContainer, CJsonVariant* pChild, bool bAdopt) {
  if (!pContainer || !pChild || pChild == pContainer) return FALSE;
  if (!pContainer->IsContainer() || !pContainer->m_pChildren) return FALSE;
  CJsonChildren& children = *pContainer->m_pChildren;
  if (!bAdopt) AddRef(pChild);
  if (pContainer->Type() == JT_OBJECT) {
    const TClibStr& strKey = pChild->m_strKey;
    int i = FindPlace(children, strKey.GetString(), strKey.GetLength());
    if (i >= 0) {
      CJsonVariant* pOld = children.items[static_cast<size_t>(i)];
      children.items[static_cast<size_t>(i)] = pChild;
      Release(pOld);
      return TRUE;
    }
    if (children.index)
      children.index->emplace(std::string(strKey.GetString(), static_cast<size_t>(strKey.GetLength())),
                              static_cast<int>(children.items.size()));
  }
  children.items.push_back(pChild);
  return TRUE;
}

CJsonVariant* CJsonVariant::FindKey(LPCSTR lpKey, int nKey) {
  if (!m_pChildren) return nullptr;
  if (Type() == JT_OBJECT) {
    int i = FindPlace(*m_pChildren, lpKey, nKey);
    return i >= 0 ? m_pChildren->items[static_cast<size_t>(i)] : nullptr;
  }
  for (CJsonVariant* pChild : m_pChildren->items)
    if (KeyEquals(pChild->m_strKey, lpKey, nKey)) return pChild;
  return nullptr;
}

// ---- Access --------------------------------------------------------------------------------

int CJsonVariant::GetType(const CJsonVariant* h) { return h ? h->Type() : JT_NULL; }

int CJsonVariant::GetFlags(const CJsonVariant* h) { return h ? (h->m_bType & 0xC0) : 0; }

TClibStr CJsonVariant::GetName(const CJsonVariant* h) { return h ? h->m_strKey : TClibStr(); }

int CJsonVariant::GetCount(const CJsonVariant* h) {
  return h && h->IsContainer() && h->m_pChildren ? static_cast<int>(h->m_pChildren->items.size()) : 0;
}

int CJsonVariant::GetStartPosition(const CJsonVariant* h) { return GetCount(h) > 0 ? 1 : 0; }

CJsonVariant* CJsonVariant::GetNext(CJsonVariant* h, int& nPosition) {
  int nCount = GetCount(h);
  if (nPosition < 1 || nPosition > nCount) {
    nPosition = 0;
    return nullptr;
  }
  CJsonVariant* pChild = h->m_pChildren->items[static_cast<size_t>(nPosition - 1)];
  nPosition = nPosition < nCount ? nPosition + 1 : 0;
  return AddRef(pChild);
}

CJsonVariant* CJsonVariant::GetItem(CJsonVariant* h, LPCSTR lpszKey, BOOL bCreate) {
  if (!h) return nullptr;
  if (h->Type() == JT_NULL) SetType(h, JT_OBJECT);
  if (!h->IsContainer()) return nullptr;
  int nKey = CLength(lpszKey);
  if (CJsonVariant* pFound = h->FindKey(lpszKey ? lpszKey : "", nKey)) return AddRef(pFound);
  if (!bCreate) return nullptr;
  return NewPendingFor(h, lpszKey, h->Type() == JT_OBJECT ? -1 : GetCount(h));
}

CJsonVariant* CJsonVariant::GetItem(CJsonVariant* h, int nIndex, BOOL bCreate) {
  if (!h) return nullptr;
  if (h->Type() == JT_NULL) SetType(h, JT_ARRAY);
  if (!h->IsContainer()) return nullptr;
  int nCount = GetCount(h);
  if (nIndex >= 0 && nIndex < nCount) {
    CJsonVariant* pChild = h->m_pChildren->items[static_cast<size_t>(nIndex)];
    if (!pChild) clibVerifyFailed("", 0, "pChild!=NULL");
    return AddRef(pChild);
  }
  if (!bCreate || h->Type() != JT_ARRAY) return nullptr;
  return NewPendingFor(h, nullptr, nIndex);
}

TClibStr CJsonVariant::AsStr(CJsonVariant* h, BOOL bEmptyForNull) {
  if (!h) return TClibStr();
  switch (h->Type()) {
  case JT_NULL: return bEmptyForNull ? TClibStr() : TClibStr("<null>");
  case JT_OBJECT:
  case JT_ARRAY: {
    TClibStr strText;
    Render(h, TRUE, strText);
    h->m_strValue = strText;
    return strText;
  }
  default: return h->m_strValue;
  }
}

BOOL CJsonVariant::AsStrTo(CJsonVariant* h, TClibStr& strOut) {
  if (!h) return FALSE;
  strOut = AsStr(h, FALSE);
  return TRUE;
}

BOOL CJsonVariant::AsBool(CJsonVariant* h) {
  // A rendered container starts with a bracket, and "<null>" with '<': both are false.
  if (!h || h->Type() == JT_NULL || h->IsContainer()) return FALSE;
  LPCSTR lpsz = h->m_strValue.GetString();
  if (*lpsz >= '0' && *lpsz <= '9') return std::atol(lpsz) != 0;
  return strcasecmp(lpsz, "true") == 0;
}

int CJsonVariant::AsInteger(CJsonVariant* h) {
  if (!h || h->Type() == JT_NULL || h->IsContainer()) return 0;
  return std::atoi(h->m_strValue.GetString());
}

double CJsonVariant::AsDouble(CJsonVariant* h) {
  if (!h || h->Type() == JT_NULL || h->IsContainer()) return 0;
  clib::detail::CCLocaleScope cLocale;
  return std::strtod(h->m_strValue.GetString(), nullptr);
}

TClibStr CJsonVariant::ToText(CJsonVariant* h) {
  if (!h) return TClibStr();
  switch (h->Type()) {
  case JT_NULL: return TClibStr("null");
  case JT_BOOL: return TClibStr(AsBool(h) ? "true" : "false");
  case JT_NUMBER: return TClibStr(STRPLH_FORMAT, "%d", AsInteger(h));
  default: {
    TClibStr strText;
    Render(h, TRUE, strText);
    return strText;
  }
  }
}

// ---- Modification --------------------------------------------------------------------------

void CJsonVariant::SetName(CJsonVariant* h, LPCSTR lpszKey) {
  if (h) h->m_strKey = lpszKey;
}

void CJsonVariant::SetValue(CJsonVariant* h, LPCSTR lpszText) { SetValueLen(h, lpszText, CLength(lpszText)); }

void CJsonVariant::SetValueLen(CJsonVariant* h, LPCSTR lpText, int nLength) {
  if (!h || h->IsContainer()) return;
  h->m_strValue.SetString(lpText, lpText && nLength > 0 ? nLength : 0);
}

void CJsonVariant::SetType(CJsonVariant* h, int nType) {
  if (!h || h->Type() == nType || nType < JT_NULL || nType > JT_NUMBER) return;
  h->ResetChildren(nType);
  h->SetTypeBits(nType);
}

CJsonVariant* CJsonVariant::ChangeType(CJsonVariant* h, int nType) {
  if (!h) return nullptr;
  int nOld = h->Type();
  if (nType == 0 || nType == nOld) return AddRef(h);
  if (nOld == JT_NULL) return NewNode(JT_NULL);
  if (!h->IsContainer() || (nType != JT_OBJECT && nType != JT_ARRAY)) return nullptr;
  CJsonVariant* pNew = NewNode(nType);
  if (!pNew) return nullptr;
  for (CJsonVariant* pChild : h->m_pChildren->items) {
    // Shared children keep their keys, so an object made from an array may hold repeats.
    pNew->m_pChildren->items.push_back(AddRef(pChild));
  }
  return pNew;
}

BOOL CJsonVariant::CopyFrom(CJsonVariant* pTarget, CJsonVariant* pSource, BOOL bDeep) {
  if (!pTarget || !pSource || pTarget->Type() != pSource->Type()) return FALSE;
  if (pTarget == pSource && !bDeep) return TRUE;
  if (!pTarget->IsContainer()) {
    pTarget->m_strValue = pSource->m_strValue;
    return TRUE;
  }
  pTarget->m_strValue = pSource->m_strValue;
  CJsonChildren* pNew = JsonNodePool::Instance().AllocChildren();
  if (!pNew) return FALSE;
  BOOL bOk = TRUE;
  pNew->items.reserve(pSource->m_pChildren ? pSource->m_pChildren->items.size() : 0);
  if (pSource->m_pChildren) {
    for (CJsonVariant* pChild : pSource->m_pChildren->items) {
      CJsonVariant* pCopy = bDeep ? Clone(pChild) : AddRef(pChild);
      if (!pCopy) {
        clibVerifyFailed("", 0, "hChildCopy!=NULL");
        bOk = FALSE;
        continue;
      }
      if (bDeep) pCopy->m_strKey = pChild->m_strKey;
      pNew->items.push_back(pCopy);
    }
  }
  // The old children go only now: the source may be one of them.
  CJsonChildren* pOld = pTarget->m_pChildren;
  pTarget->m_pChildren = pNew;
  if (pOld) {
    for (CJsonVariant* pChild : pOld->items) Release(pChild);
    JsonNodePool::Instance().FreeChildren(pOld);
  }
  return bOk;
}

BOOL CJsonVariant::Assign(CJsonVariant* pTarget, CJsonVariant* pSource) {
  if (pTarget == pSource) return TRUE;
  if (!pTarget) return FALSE;
  bool bPending = (pTarget->m_bType & JF_PENDING) != 0;
  if (bPending && !(pTarget->m_pPendingContainer && pTarget->m_pPendingContainer->IsContainer())) return FALSE;
  int nType = pSource ? pSource->Type() : JT_NULL;
  if (pTarget->Type() != nType) {
    if (!pTarget->ResetChildren(nType)) return FALSE;
    pTarget->SetTypeBits(nType);
  }
  if (pSource && !CopyFrom(pTarget, pSource, TRUE)) return FALSE;
  return bPending ? JoinContainer(pTarget) : TRUE;
}

BOOL CJsonVariant::JoinContainer(CJsonVariant* h) {
  BOOL bOk = TRUE;
  // Each pass joins one node to its container; a pending container is joined next.
  CJsonVariant* pNode = AddRef(h);
  while (pNode && (pNode->m_bType & JF_PENDING)) {
    pNode->m_bType = static_cast<BYTE>(pNode->m_bType & ~JF_PENDING);
    CJsonVariant* pContainer = pNode->m_pPendingContainer;
    int nIndex = pNode->m_nPendingIndex;
    pNode->m_pPendingContainer = nullptr;
    pNode->m_nPendingIndex = -1;
    if (!pContainer) break;
    if (pContainer->Type() == JT_OBJECT) {
      bOk = AddChild(pContainer, pNode) && bOk;
    } else if (pContainer->Type() == JT_ARRAY && pContainer->m_pChildren) {
      auto& items = pContainer->m_pChildren->items;
      while (nIndex >= 0 && static_cast<int>(items.size()) < nIndex) {
        CJsonVariant* pNull = NewNode(JT_NULL);
        if (!pNull) {
          bOk = FALSE;
          break;
        }
        items.push_back(pNull);
      }
      if (nIndex >= 0 && nIndex < static_cast<int>(items.size())) {
        CJsonVariant* pOld = items[static_cast<size_t>(nIndex)];
        items[static_cast<size_t>(nIndex)] = AddRef(pNode);
        Release(pOld);
      } else {
        items.push_back(AddRef(pNode));
      }
    } else {
      bOk = FALSE;
    }
    Release(pNode);
    // The container's pending reference passes to the walk.
    pNode = pContainer;
  }
  Release(pNode);
  return bOk;
}

BOOL CJsonVariant::SetItem(CJsonVariant* h, LPCSTR lpszKey, CJsonVariant* pValue) {
  CJsonVariant* pItem = GetItem(h, lpszKey, TRUE);
  BOOL bOk = Assign(pItem, pValue);
  Release(pItem);
  return bOk;
}

BOOL CJsonVariant::SetItem(CJsonVariant* h, int nIndex, CJsonVariant* pValue) {
  CJsonVariant* pItem = GetItem(h, nIndex, TRUE);
  BOOL bOk = Assign(pItem, pValue);
  Release(pItem);
  return bOk;
}

// ---- Reference counting --------------------------------------------------------------------

CJsonVariant* CJsonVariant::AddRef(CJsonVariant* h) {
  if (h) h->m_nRefs.fetch_add(1, std::memory_order_relaxed);
  return h;
}

void CJsonVariant::Release(CJsonVariant* h) {
  if (!h || h->m_nRefs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  CJsonVariant* pContainer = h->m_pPendingContainer;
  h->m_pPendingContainer = nullptr;
  h->m_nPendingIndex = -1;
  h->ReleaseChildren();
  JsonNodePool::Instance().FreeNode(h);
  Release(pContainer);
}

void CJsonVariant::SafeRelease(CJsonVariant*& h) {
  CJsonVariant* p = h;
  h = nullptr;
  Release(p);
}
