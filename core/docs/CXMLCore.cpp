/*
 * Builds and edits the linked node tree of a document and keeps its memory accounts. Nodes,
 * attribute records and short strings come from three fixed-item heaps and longer strings from
 * clibMalloc, so text is stored and dropped only through AssignStr and ReleaseStr. New nodes are
 * linked by CreateNode, which InsertChildNode, InsertNode, SetNodeText and the path walker share;
 * removals by node, name or attribute end in RemoveChildrenIf, which unlinks a node before
 * ReleaseSubtree frees it. The root name is kept twice, in m_szRootName and in the root node, and
 * the insertion and renaming methods bring the two together because "//" paths look the root up by
 * the stored name.
 */
#include "docs/CXMLCore.h"

#include "clib/ClibBlanks.h"
#include "clib/ClibCompat.h"
#include "clib/ClibVerify.h"
#include "docs/XmlSharedHeaps.h"
#include "docs/XmlText.h"

#include <cstring>

using xmltext::NameEqual;

// The choice of heaps is made once and remembered in m_bSharedHeaps, because an item must go back
// to the heap it came from and only private heaps are destroyed with the tree.
CXMLCore::CXMLCore(LPCSTR lpszRootName) {
  if (!lpszRootName) lpszRootName = "ROOT";
  if (XmlSharedHeaps::Ready()) {
    m_pheapXmlNodes = XmlSharedHeaps::Nodes();
    m_pheapXmlAttribs = XmlSharedHeaps::Attribs();
    m_pheapXmlSmallStrs = XmlSharedHeaps::SmallStrs();
    m_bSharedHeaps = true;
  } else {
    m_pheapXmlNodes = XmlSharedHeaps::CreateNodeHeap();
    m_pheapXmlAttribs = XmlSharedHeaps::CreateAttribHeap();
    m_pheapXmlSmallStrs = XmlSharedHeaps::CreateSmallStrHeap();
  }
  SetRootName(lpszRootName, -1);
  char szName[sizeof(m_szRootName)];
  // InsertChildNode passes its name on to SetRootName, which copies into m_szRootName with memcpy.
  // Source and destination must not overlap there, so the name travels in a local copy.
  std::memcpy(szName, m_szRootName, sizeof(szName));
  InsertChildNode(nullptr, szName, XMLNODE_ELEMENT, XMLINSERT_FIND);
}

CXMLCore::~CXMLCore() {
  // A tree that outlives the shared heaps (destroyed at exit) must not touch them: their
  // blocks, and so this tree's items, are gone already.
  if (m_bSharedHeaps && !XmlSharedHeaps::Ready()) return;
  // The nodes go before the heaps: releasing them hands items back to those heaps, and it is also
  // what frees the long strings, which live outside the heaps.
  while (m_pFirstNode) {
    XMLNODE* pNode = m_pFirstNode;
    m_pFirstNode = pNode->pNext;
    ReleaseSubtree(pNode);
  }
  // Private heaps belong to this tree alone. Shared ones stay, since other documents may still
  // have items in them.
  if (!m_bSharedHeaps) {
    THeapList::Destroy(m_pheapXmlNodes);
    THeapList::Destroy(m_pheapXmlAttribs);
    THeapList::Destroy(m_pheapXmlSmallStrs);
  }
}

// ---- Strings, items and links -----------------------------------------------------------

void CXMLCore::SetRootName(LPCSTR lpszName, int nLength) {
  if (!lpszName) lpszName = "";
  // A negative length means a terminated string; otherwise exactly that many bytes are taken and
  // no terminator is needed. A 300-byte name is stored as its first 255 bytes plus the terminator.
  size_t n = nLength < 0 ? std::strlen(lpszName) : static_cast<size_t>(nLength);
  if (n > sizeof(m_szRootName) - 1) n = sizeof(m_szRootName) - 1;
  std::memcpy(m_szRootName, lpszName, n);
  m_szRootName[n] = '\0';
}

// On failure the slot keeps its old string and the result is false. On success the slot owns a
// terminated copy, even for a null text, which is stored as an empty string rather than a null
// pointer.
bool CXMLCore::AssignStr(XmlStr& str, LPCSTR lpText, size_t nLength) {
  // The new string is made before the old one goes: the text may be the slot's own.
  if (!lpText) nLength = 0;
  XmlStr fresh{nullptr, 0};
  // The comparison is strict to leave room for the terminator: XMLSMALLSTR_SIZE - 1 bytes still
  // fit a small item, one byte more goes to clibMalloc. m_bSmall records the choice, and
  // ReleaseStr depends on it to pick the matching way to free.
  if (nLength < static_cast<size_t>(XMLSMALLSTR_SIZE)) {
    fresh.m_pStr = static_cast<LPSTR>(m_pheapXmlSmallStrs->Alloc());
    fresh.m_bSmall = 1;
  } else {
    fresh.m_pStr = static_cast<LPSTR>(clibMalloc(nLength + 1, "", 0));
  }
  if (!fresh.m_pStr) {
    clibVerifyFailed("", 0, "XmlStr.m_pStr");
    return false;
  }
  if (nLength) std::memcpy(fresh.m_pStr, lpText, nLength);
  fresh.m_pStr[nLength] = '\0';
  ReleaseStr(str);
  str = fresh;
  return true;
}

// The slot is reset after the release, so a second call on it does nothing.
void CXMLCore::ReleaseStr(XmlStr& str) {
  if (!str.m_pStr) return;
  if (str.m_bSmall)
    m_pheapXmlSmallStrs->Free(str.m_pStr);
  else
    clibFree(str.m_pStr, "", 0);
  str.m_pStr = nullptr;
  str.m_bSmall = 0;
}

// Links a zeroed node after pAfter, or at the head of the parent's list when pAfter is null.
// pAfter must already be a child of pParent; this is not checked, and a mismatch would leave the
// node in one list with its parent pointer naming another. The caller still has to set the type
// and the name.
XMLNODE* CXMLCore::CreateNode(XMLNODE* pParent, XMLNODE* pAfter) {
  auto* pNode = static_cast<XMLNODE*>(m_pheapXmlNodes->Alloc());
  if (!pNode) {
    clibVerifyFailed("", 0, "pNode");
    return nullptr;
  }
  std::memset(pNode, 0, sizeof(*pNode));
  pNode->pParent = pParent;
  // With no top-level node the tree is empty, so a parent given here cannot belong to it. The
  // condition is reported, but the insertion goes on.
  if (!m_pFirstNode && pParent) clibVerifyFailed("", 0, "pParentNode==NULL");
  if (pAfter) {
    pNode->pNext = pAfter->pNext;
    pAfter->pNext = pNode;
  } else {
    // The head is taken by reference, so the assignment below changes the parent's pFirstChild, or
    // m_pFirstNode for a null parent, and not a local copy.
    XMLNODE*& head = HeadOf(pParent);
    pNode->pNext = head;
    head = pNode;
  }
  return pNode;
}

XMLATTRIB* CXMLCore::NewAttrib() {
  auto* pAttrib = static_cast<XMLATTRIB*>(m_pheapXmlAttribs->Alloc());
  if (!pAttrib) {
    clibVerifyFailed("", 0, "pAttrib");
    return nullptr;
  }
  // Zeroing matters for later calls: ReleaseStr and AssignStr read the old pointer of a slot, and
  // a null one tells them there is nothing to free.
  std::memset(pAttrib, 0, sizeof(*pAttrib));
  return pAttrib;
}

void CXMLCore::ReleaseAttribs(XMLNODE* pNode) {
  XMLATTRIB* pAttrib = pNode->pFirstAttrib;
  // The list is detached first, so the node never points at freed attributes and can be given new
  // ones afterwards.
  pNode->pFirstAttrib = nullptr;
  while (pAttrib) {
    XMLATTRIB* pNext = pAttrib->pNext;
    ReleaseStr(pAttrib->name);
    ReleaseStr(pAttrib->value);
    m_pheapXmlAttribs->Free(pAttrib);
    pAttrib = pNext;
  }
}

void CXMLCore::ReleaseSubtree(XMLNODE* pNode) {
  // Without recursion, so that a deeply nested document cannot exhaust the stack: each
  // node's children are spliced in right after it before it is released.
  pNode->pNext = nullptr;
  // For A with children B and D, where B holds C, the chain grows from A to A, B, D; once A is
  // freed, B brings in C and the chain reads B, C, D. Clearing pNext beforehand keeps the former
  // siblings of the first node out of it.
  while (pNode) {
    if (XMLNODE* pChild = pNode->pFirstChild) {
      XMLNODE* pLast = pChild;
      while (pLast->pNext) pLast = pLast->pNext;
      pLast->pNext = pNode->pNext;
      pNode->pNext = pChild;
      pNode->pFirstChild = nullptr;
    }
    XMLNODE* pNext = pNode->pNext;
    ReleaseAttribs(pNode);
    ReleaseStr(pNode->name);
    m_pheapXmlNodes->Free(pNode);
    pNode = pNext;
  }
}

XMLNODE* CXMLCore::FirstRootCandidate() const {
  for (XMLNODE* pNode = m_pFirstNode; pNode; pNode = pNode->pNext)
    if (XmlIsRootCandidate(pNode->dwType)) return pNode;
  return nullptr;
}

// Gives an emptied tree a root element again under the last root name. The local copy is needed
// for the same reason as in the constructor.
void CXMLCore::EnsureRoot() {
  if (m_pFirstNode) return;
  char szName[sizeof(m_szRootName)];
  std::memcpy(szName, m_szRootName, sizeof(szName));
  InsertChildNode(nullptr, szName, XMLNODE_ELEMENT, XMLINSERT_FIND);
}

// ---- Reading ----------------------------------------------------------------------------

DWORD CXMLCore::GetNodeType(XMLNODE* pNode) {
  CLIBVERIFY(pNode != NULL);
  // A null node reads as a declaration, a type that InsertChildNode refuses as a parent.
  return pNode ? pNode->dwType : XMLNODE_DECLARATION;
}

LPCSTR CXMLCore::GetNodeName(XMLNODE* pNode) {
  CLIBVERIFY(pNode != NULL);
  // Name and text differ for a missing value: the name comes back as an empty string, while
  // GetNodeText returns null, so its callers can tell no text from empty text.
  return pNode && pNode->name.m_pStr ? pNode->name.m_pStr : "";
}

LPCSTR CXMLCore::GetNodeText(XMLNODE* pNode) {
  if (!pNode || !pNode->pFirstChild || pNode->pFirstChild->dwType != XMLNODE_TEXT) return nullptr;
  return pNode->pFirstChild->name.m_pStr;
}

XMLNODE* CXMLCore::GetParentNode(XMLNODE* pNode) { return pNode ? pNode->pParent : nullptr; }

XMLNODE* CXMLCore::GetFirstChildNode(XMLNODE* pNode) { return pNode ? pNode->pFirstChild : m_pFirstNode; }

XMLNODE* CXMLCore::GetNextSiblingNode(XMLNODE* pNode) { return pNode ? pNode->pNext : nullptr; }

XMLNODE* CXMLCore::FindChildNode(XMLNODE* pParent, LPCSTR lpszName) {
  bool bAny = !lpszName || !*lpszName;
  for (XMLNODE* pNode = HeadOf(pParent); pNode; pNode = pNode->pNext) {
    if (!XmlIsNamed(pNode->dwType)) continue;
    if (bAny || NameEqual(pNode->name.m_pStr, lpszName)) return pNode;
  }
  return nullptr;
}

// ---- Insertion --------------------------------------------------------------------------

XMLNODE* CXMLCore::InsertChildNode(XMLNODE* pParent, LPCSTR lpszName, DWORD dwType, DWORD dwFlags) {
  // Declarations and text nodes cannot hold children. For a text node the name slot carries the
  // content itself.
  if (pParent && (pParent->dwType == XMLNODE_DECLARATION || pParent->dwType == XMLNODE_TEXT)) return nullptr;
  if (!pParent && dwType != XMLNODE_DECLARATION) {
    // The top level holds one root element: any other insertion ends at it, renamed.
    dwFlags &= ~XMLINSERT_ALWAYS;
    SetRootName(lpszName, -1);
    // With root A, inserting element B at the top level stores B as the root name and renames the
    // node; the search below then finds that node and returns it, its children untouched unless
    // XMLINSERT_CLEAR is given. In an empty tree there is nothing to rename, and the node is
    // created further down.
    XMLNODE* pRoot = FirstRootCandidate();
    if (pRoot && !NameEqual(pRoot->name.m_pStr, m_szRootName))
      AssignStr(pRoot->name, m_szRootName, std::strlen(m_szRootName));
  }
  // The first child of that name wins and keeps its own type, whatever dwType asks for.
  // XMLINSERT_ALWAYS skips the search, which is how siblings of equal name come about.
  if (!(dwFlags & XMLINSERT_ALWAYS)) {
    for (XMLNODE* pNode = HeadOf(pParent); pNode; pNode = pNode->pNext) {
      if (!XmlIsNamed(pNode->dwType) || !NameEqual(pNode->name.m_pStr, lpszName)) continue;
      if (dwFlags & XMLINSERT_CLEAR) {
        RemoveChildNodes(pNode, nullptr);
        ReleaseAttribs(pNode);
      }
      return pNode;
    }
  }
  XMLNODE* pAfter = nullptr;
  // Without XMLINSERT_HEAD the scan stops at the last sibling, so the new node is appended. An
  // empty list leaves pAfter null, which CreateNode takes as the head.
  if (!(dwFlags & XMLINSERT_HEAD))
    for (XMLNODE* pNode = HeadOf(pParent); pNode; pNode = pNode->pNext) pAfter = pNode;
  XMLNODE* pNode = CreateNode(pParent, pAfter);
  if (!pNode) return nullptr;
  pNode->dwType = dwType;
  AssignStr(pNode->name, lpszName, lpszName ? std::strlen(lpszName) : 0);
  // An element marked empty stops being so once it has a child.
  if (pParent && pParent->dwType == XMLNODE_EMPTY) pParent->dwType = XMLNODE_ELEMENT;
  return pNode;
}

XMLNODE* CXMLCore::InsertNode(XMLNODE* pParent, XMLNODE* pAfter, LPCSTR lpszText, int nLength, DWORD dwType) {
  // A top-level node that could be the root is not added beside an existing one: the present root
  // takes the name and is returned, and pAfter is ignored. A negative length leaves the stored
  // root name as it is.
  if (!pParent && XmlIsRootCandidate(dwType)) {
    if (nLength >= 0) SetRootName(lpszText, lpszText ? nLength : 0);
    if (XMLNODE* pRoot = FirstRootCandidate()) {
      if (!NameEqual(pRoot->name.m_pStr, m_szRootName)) AssignStr(pRoot->name, m_szRootName, std::strlen(m_szRootName));
      return pRoot;
    }
  }
  XMLNODE* pNode = CreateNode(pParent, pAfter);
  if (!pNode) return nullptr;
  pNode->dwType = dwType;
  AssignStr(pNode->name, lpszText, lpszText && nLength > 0 ? static_cast<size_t>(nLength) : 0);
  return pNode;
}

// ---- Paths ------------------------------------------------------------------------------

using clib::detail::IsBlank;

namespace {

// The next step of a path: empty steps and blanks around a step are passed over. False at
// the end of the path.
bool NextStep(LPCSTR& p, LPCSTR& pStep, size_t& nStep) {
  // Steps point into the caller's path and are not terminated, so nStep must travel with pStep.
  // For "A/ /B c" the results are "A" and then "B c": the blank step is dropped, while a blank
  // inside a step is kept.
  for (;;) {
    while (*p == '/') ++p;
    if (!*p) return false;
    LPCSTR pEnd = p;
    while (*pEnd && *pEnd != '/') ++pEnd;
    LPCSTR a = p, b = pEnd;
    while (a < b && IsBlank(*a)) ++a;
    while (b > a && IsBlank(b[-1])) --b;
    p = pEnd;
    if (a < b) {
      pStep = a;
      nStep = static_cast<size_t>(b - a);
      return true;
    }
  }
}

}  // namespace

XMLNODE* CXMLCore::CreatePathNode(XMLNODE* pParent, LPCSTR lpszName, size_t nName, DWORD dwType, DWORD dwFlags) {
  XMLNODE*& head = HeadOf(pParent);
  XMLNODE* pAfter = nullptr;
  // A declaration goes after the leading run of declarations, so with two declarations and a root
  // it lands third, before the root. Other types go to the end of the list.
  if (dwFlags & XMLINSERT_HEAD) {
    pAfter = nullptr;
  } else if (dwType != XMLNODE_DECLARATION) {
    for (XMLNODE* pNode = head; pNode; pNode = pNode->pNext) pAfter = pNode;
  } else {
    for (XMLNODE* pNode = head; pNode && pNode->dwType == XMLNODE_DECLARATION; pNode = pNode->pNext) pAfter = pNode;
  }
  XMLNODE* pNode = CreateNode(pParent, pAfter);
  if (!pNode) return nullptr;
  pNode->dwType = dwType;
  AssignStr(pNode->name, lpszName, nName);
  // A step made with dwType becomes a plain element as soon as the next step is put below it.
  // Creating A/B with XMLNODE_EMPTY therefore leaves A an element and only B empty.
  if (pParent) pParent->dwType = XMLNODE_ELEMENT;
  return pNode;
}

// Follows a path step by step, taking the first named child that matches, and with bCreate makes
// the steps that are missing. A path without steps gives null, or the root element if it begins
// with "//".
XMLNODE* CXMLCore::WalkPath(LPCSTR lpszPath, bool bCreate, DWORD dwType, DWORD dwFlags) {
  if (!lpszPath) return nullptr;
  LPCSTR p = lpszPath;
  while (IsBlank(*p)) ++p;
  XMLNODE* pCur = nullptr;
  // "//X" starts below the root element, whatever its name, whereas "/X" and "X" both start at the
  // top level, where X is compared with the root's own name.
  if (p[0] == '/' && p[1] == '/') {
    pCur = FindChildNode(nullptr, m_szRootName);
    p += 2;
  }
  LPCSTR pStep;
  size_t nStep;
  bool bCreating = false;
  while (NextStep(p, pStep, nStep)) {
    XMLNODE* pChild = nullptr;
    if (!bCreating) {
      for (XMLNODE* pNode = HeadOf(pCur); pNode; pNode = pNode->pNext) {
        if (XmlIsNamed(pNode->dwType) && xmltext::NameEqualN(pNode->name.m_pStr, pStep, nStep)) {
          pChild = pNode;
          break;
        }
      }
    }
    if (!pChild) {
      if (!bCreate) return nullptr;
      // Only a plain element among the existing nodes takes new steps; unlike InsertChildNode,
      // this refuses a node marked empty.
      if (!bCreating && pCur && pCur->dwType != XMLNODE_ELEMENT) return nullptr;
      // Below a node just created there are no children to search, so the remaining steps go
      // straight to creation. Nodes made before a failing step stay in the tree.
      bCreating = true;
      pChild = CreatePathNode(pCur, pStep, nStep, dwType, dwFlags);
      if (!pChild) return nullptr;
    }
    pCur = pChild;
  }
  return pCur;
}

XMLNODE* CXMLCore::CreateNodeByPath(LPCSTR lpszPath, DWORD dwType, DWORD dwFlags) {
  return WalkPath(lpszPath, true, dwType, dwFlags);
}

XMLNODE* CXMLCore::FindNodeByPath(LPCSTR lpszPath) { return WalkPath(lpszPath, false, 0, 0); }

// ---- Removal ----------------------------------------------------------------------------

template <class Pred>
void CXMLCore::RemoveChildrenIf(XMLNODE* pParent, Pred pred) {
  // ppLink addresses the link that leads to the current node, so the head needs no special case.
  // After a removal it stays put, because that link already leads to the next node to test.
  XMLNODE** ppLink = &HeadOf(pParent);
  while (XMLNODE* pNode = *ppLink) {
    if (pred(pNode)) {
      *ppLink = pNode->pNext;
      ReleaseSubtree(pNode);
    } else {
      ppLink = &pNode->pNext;
    }
  }
  if (!pParent) EnsureRoot();
}

BOOL CXMLCore::RemoveNode(XMLNODE* pNode) {
  if (!pNode) return FALSE;
  // The whole-document marker is compared before the code below reads pNode->pParent.
  if (pNode == XmlWholeDocument()) {
    RemoveChildNodes(nullptr, nullptr);
    // Removing the top-level children ends in EnsureRoot, which puts a new root in place; this
    // loop takes that one away too.
    while (m_pFirstNode) {
      XMLNODE* pFirst = m_pFirstNode;
      m_pFirstNode = pFirst->pNext;
      ReleaseSubtree(pFirst);
    }
    return TRUE;
  }
  // The node is found by address in its parent's list, so a sibling of the same name is left
  // alone.
  RemoveChildrenIf(pNode->pParent, [pNode](XMLNODE* p) { return p == pNode; });
  return TRUE;
}

BOOL CXMLCore::RemoveChildNodes(XMLNODE* pParent, LPCSTR lpszName) {
  RemoveChildrenIf(pParent, [lpszName](XMLNODE* p) { return !lpszName || NameEqual(p->name.m_pStr, lpszName); });
  return TRUE;
}

BOOL CXMLCore::RemoveChildNodesByAttrib(XMLNODE* pParent, LPCSTR lpszName, LPCSTR lpszAttribName,
                                        LPCSTR lpszAttribValue) {
  RemoveChildrenIf(pParent, [&](XMLNODE* p) {
    // A null element name matches any child and a null attribute value asks only that the
    // attribute exists, but a null attribute name removes nothing. Values are compared with letter
    // case folded, as names are.
    if (lpszName && !NameEqual(p->name.m_pStr, lpszName)) return false;
    if (!lpszAttribName) return false;
    XMLATTRIB* pAttrib = FindAttrib(p, lpszAttribName);
    return pAttrib && (!lpszAttribValue || NameEqual(pAttrib->value.m_pStr, lpszAttribValue));
  });
  return TRUE;
}

BOOL CXMLCore::RemoveNodeKeepChildren(XMLNODE* pNode) {
  if (!pNode || !pNode->pParent) return FALSE;
  if (XMLNODE* pChild = pNode->pFirstChild) {
    XMLNODE* pLast = nullptr;
    for (XMLNODE* p = pChild; p; p = p->pNext) {
      p->pParent = pNode->pParent;
      pLast = p;
    }
    // With siblings X, N, Y and children a, b under N, the list becomes X, N, a, b, Y. Clearing
    // N's pFirstChild then matters, as RemoveNode would otherwise free a and b together with N.
    pLast->pNext = pNode->pNext;
    pNode->pNext = pChild;
    pNode->pFirstChild = nullptr;
  }
  return RemoveNode(pNode);
}

// ---- Node content -----------------------------------------------------------------------

BOOL CXMLCore::SetNodeText(XMLNODE* pNode, LPCSTR lpszText) {
  if (!pNode || !lpszText) return FALSE;
  if (pNode->dwType == XMLNODE_EMPTY) pNode->dwType = XMLNODE_ELEMENT;
  XMLNODE* pChild = pNode->pFirstChild;
  if (!pChild) {
    pChild = CreateNode(pNode, nullptr);
    if (!pChild) return FALSE;
    pChild->dwType = XMLNODE_TEXT;
  } else if (pChild->dwType != XMLNODE_TEXT) {
    // Text is replaced only where the first child already is text; a node that starts with another
    // kind of child is refused rather than given mixed content.
    return FALSE;
  }
  return AssignStr(pChild->name, lpszText, std::strlen(lpszText)) ? TRUE : FALSE;
}

BOOL CXMLCore::SetNodeType(XMLNODE* pNode, DWORD dwType) {
  CLIBVERIFY(pNode != NULL);
  if (!pNode) return FALSE;
  pNode->dwType = dwType;
  return TRUE;
}

BOOL CXMLCore::SetNodeName(XMLNODE* pNode, LPCSTR lpszName) {
  if (!pNode || !lpszName) return FALSE;
  if (!AssignStr(pNode->name, lpszName, std::strlen(lpszName))) return FALSE;
  // A renamed root element keeps answering paths that start with "//".
  if (!pNode->pParent && pNode == FirstRootCandidate()) SetRootName(pNode->name.m_pStr, -1);
  return TRUE;
}

// ---- Attributes -------------------------------------------------------------------------

LPCSTR CXMLCore::GetAttribName(XMLATTRIB* pAttrib) {
  CLIBVERIFY(pAttrib != NULL);
  return pAttrib ? pAttrib->name.m_pStr : nullptr;
}

LPCSTR CXMLCore::GetAttribValue(XMLATTRIB* pAttrib) {
  CLIBVERIFY(pAttrib != NULL);
  return pAttrib ? pAttrib->value.m_pStr : nullptr;
}

LPCSTR CXMLCore::GetAttribValueByName(XMLNODE* pNode, LPCSTR lpszName) {
  XMLATTRIB* pAttrib = FindAttrib(pNode, lpszName);
  return pAttrib ? pAttrib->value.m_pStr : nullptr;
}

XMLATTRIB* CXMLCore::GetFirstAttrib(XMLNODE* pNode) { return pNode ? pNode->pFirstAttrib : nullptr; }

XMLATTRIB* CXMLCore::GetNextAttrib(XMLATTRIB* pAttrib) { return pAttrib ? pAttrib->pNext : nullptr; }

XMLATTRIB* CXMLCore::FindAttrib(XMLNODE* pNode, LPCSTR lpszName) {
  if (!pNode || !lpszName) return nullptr;
  for (XMLATTRIB* pAttrib = pNode->pFirstAttrib; pAttrib; pAttrib = pAttrib->pNext)
    if (NameEqual(pAttrib->name.m_pStr, lpszName)) return pAttrib;
  return nullptr;
}

// The value is emptied even when the attribute exists, so a caller that wants to keep it must use
// FindAttrib instead.
XMLATTRIB* CXMLCore::AddAttrib(XMLNODE* pNode, LPCSTR lpszName) {
  if (!pNode || !lpszName) return nullptr;
  XMLATTRIB* pAttrib = FindAttrib(pNode, lpszName);
  if (!pAttrib) {
    pAttrib = NewAttrib();
    if (!pAttrib) return nullptr;
    XMLATTRIB** ppLink = &pNode->pFirstAttrib;
    while (*ppLink) ppLink = &(*ppLink)->pNext;
    *ppLink = pAttrib;
    AssignStr(pAttrib->name, lpszName, std::strlen(lpszName));
  }
  AssignStr(pAttrib->value, "", 0);
  return pAttrib;
}

// Name and value are null pointers in the new record, not empty strings, until SetAttribNameValue
// or the single setters fill them. pPrev must be an attribute of the same node.
XMLATTRIB* CXMLCore::AllocAttrib(XMLNODE* pNode, XMLATTRIB* pPrev) {
  if (!pNode) return nullptr;
  XMLATTRIB* pAttrib = NewAttrib();
  if (!pAttrib) return nullptr;
  if (pPrev) {
    pAttrib->pNext = pPrev->pNext;
    pPrev->pNext = pAttrib;
  } else {
    // Linked at the head rather than left unowned when the node has attributes already.
    pAttrib->pNext = pNode->pFirstAttrib;
    pNode->pFirstAttrib = pAttrib;
  }
  return pAttrib;
}

BOOL CXMLCore::SetAttribNameValue(XMLATTRIB* pAttrib, LPCSTR lpszName, LPCSTR lpszValue) {
  if (!pAttrib) return FALSE;
  // A null name or value leaves that half of the attribute as it was.
  if (lpszName) AssignStr(pAttrib->name, lpszName, std::strlen(lpszName));
  if (lpszValue) AssignStr(pAttrib->value, lpszValue, std::strlen(lpszValue));
  return TRUE;
}

BOOL CXMLCore::SetAttribValueByName(XMLNODE* pNode, LPCSTR lpszName, LPCSTR lpszValue) {
  if (!pNode || !lpszName || !lpszValue) return FALSE;
  XMLATTRIB* pAttrib = FindAttrib(pNode, lpszName);
  if (!pAttrib) {
    pAttrib = AddAttrib(pNode, lpszName);
    if (!pAttrib) return FALSE;
  }
  // The lookup comes before AddAttrib because AddAttrib would empty an existing value, which
  // lpszValue may point to; AssignStr copies before it releases.
  return AssignStr(pAttrib->value, lpszValue, std::strlen(lpszValue)) ? TRUE : FALSE;
}

BOOL CXMLCore::RemoveAttrib(XMLNODE* pNode, LPCSTR lpszName) {
  if (!pNode || !lpszName) return FALSE;
  XMLATTRIB** ppLink = &pNode->pFirstAttrib;
  // The walk goes on after a hit, so repeated attributes of that name go as well. The result is
  // true even when none was found.
  while (XMLATTRIB* pAttrib = *ppLink) {
    if (NameEqual(pAttrib->name.m_pStr, lpszName)) {
      *ppLink = pAttrib->pNext;
      ReleaseStr(pAttrib->name);
      ReleaseStr(pAttrib->value);
      m_pheapXmlAttribs->Free(pAttrib);
    } else {
      ppLink = &pAttrib->pNext;
    }
  }
  return TRUE;
}

BOOL CXMLCore::RemoveAllAttribs(XMLNODE* pNode) {
  if (pNode) ReleaseAttribs(pNode);
  return TRUE;
}

BOOL CXMLCore::SetAttribName(XMLATTRIB* pAttrib, LPCSTR lpszName) {
  if (!pAttrib || !lpszName) return FALSE;
  return AssignStr(pAttrib->name, lpszName, std::strlen(lpszName)) ? TRUE : FALSE;
}

BOOL CXMLCore::SetAttribValue(XMLATTRIB* pAttrib, LPCSTR lpszValue) {
  if (!pAttrib || !lpszValue) return FALSE;
  return AssignStr(pAttrib->value, lpszValue, std::strlen(lpszValue)) ? TRUE : FALSE;
}
