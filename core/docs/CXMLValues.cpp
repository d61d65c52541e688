// Convenience operations of a document: text and attributes addressed by path, special
// children, relative paths and indexed children.
#include "docs/CXML.h"

#include "clib/ClibBlanks.h"
#include "clib/ClibCopyCut.h"
#include "clib/ClibDateTime.h"
#include "docs/XmlText.h"

#include <cstring>

using clib::detail::CopyCut;
using clib::detail::IsBlank;

namespace {

// The attribute used when a caller of the path methods passes a null name.
constexpr const char* kDefaultAttrib = "DATA";

// Only null is replaced; an empty name is passed on as it is.
LPCSTR OrData(LPCSTR lpszAttrib) { return lpszAttrib ? lpszAttrib : kDefaultAttrib; }

// Copies the text cut to size - 1 bytes; returns its length.
DWORD ToNumber(LPCSTR lpszText) { return static_cast<DWORD>(xmltext::ParseLong(lpszText)); }

// Returns a string because sz ends with this function. Callers use c_str() of the temporary within
// one call, which is as long as it lives.
std::string TimeText(time_t t) {
  char sz[32];
  clibTimeToText(t, sz, sizeof(sz));
  return sz;
}

// Steps of a relative path, as CXMLCore reads them: empty steps and blanks around a step
// are passed over.
template <class Fn>
bool ForEachStep(LPCSTR lpszPath, Fn fn) {
  // One string serves all the steps, so the pointer given to fn is valid only during that call.
  // For " a / b c //d/" fn sees "a", "b c" and "d": blanks inside a step stay. lpszPath must not
  // be null; the callers test it first.
  std::string step;
  for (LPCSTR p = lpszPath; *p;) {
    while (*p == '/') ++p;
    LPCSTR pEnd = p;
    while (*pEnd && *pEnd != '/') ++pEnd;
    LPCSTR a = p, b = pEnd;
    while (a < b && IsBlank(*a)) ++a;
    while (b > a && IsBlank(b[-1])) --b;
    // Must come before the test for an empty step, or the continue would examine the same piece
    // forever.
    p = pEnd;
    if (a == b) continue;
    step.assign(a, static_cast<size_t>(b - a));
    if (!fn(step.c_str())) return false;
  }
  // Also reached for a path without steps, such as "" or "/", where fn was never called.
  // CreatePath and FindPath then return the node they started from.
  return true;
}

}  // namespace

// ---- Text at a path ---------------------------------------------------------------------

LPCSTR CXML::GetPathText(LPCSTR lpszPath) { return GetNodeText(FindNodeByPath(lpszPath)); }

LPCSTR CXML::GetPathTextDef(LPCSTR lpszPath, LPCSTR lpszDefault) {
  // Only a null text brings in the default; an empty one is returned as found.
  LPCSTR lpszText = GetPathText(lpszPath);
  return lpszText ? lpszText : lpszDefault;
}

int CXML::GetPathString(LPCSTR lpszPath, LPCSTR lpszDefault, LPSTR lpszBuffer, int nSize) {
  // A buffer without room is neither written nor read: its content may not be a text.
  if (!lpszBuffer || nSize < 1) return 0;
  LPCSTR lpszText = GetPathText(lpszPath);
  // With neither a text nor a default, an empty text is copied, so the buffer does not keep its
  // old content.
  if (!lpszText) lpszText = lpszDefault ? lpszDefault : "";
  return static_cast<int>(CopyCut(lpszText, lpszBuffer, nSize));
}

// The default stands in for a missing text only; a text that is no number still goes to the
// parser. Negative values wrap in the cast: -1 comes back as 4294967295.
DWORD CXML::GetPathInt(LPCSTR lpszPath, DWORD dwDefault) {
  LPCSTR lpszText = GetPathText(lpszPath);
  return lpszText ? ToNumber(lpszText) : dwDefault;
}

time_t CXML::GetPathTime(LPCSTR lpszPath) {
  LPCSTR lpszText = GetPathText(lpszPath);
  // A missing text gives 0, which is also a valid time, so the two cannot be told apart from the
  // result.
  return lpszText ? clibTextToTime(lpszText) : 0;
}

// Unlike the getters, which only look the node up, this asks for the path to be created.
// SetPathText, SetPathInt and SetPathTime all end here.
BOOL CXML::SetNodeTextByPath(LPCSTR lpszPath, LPCSTR lpszText) {
  XMLNODE* pNode = CreateNodeByPath(lpszPath, XMLNODE_ELEMENT, XMLINSERT_FIND);
  return pNode ? SetNodeText(pNode, lpszText) : FALSE;
}

BOOL CXML::SetPathText(LPCSTR lpszPath, LPCSTR lpszText) { return SetNodeTextByPath(lpszPath, lpszText); }

BOOL CXML::SetPathInt(LPCSTR lpszPath, int nValue) {
  // -5 is stored as "-5"; GetPathInt returns it as 4294967291, which is -5 again once cast to int.
  return SetNodeTextByPath(lpszPath, xmltext::Format("%d", nValue).c_str());
}

BOOL CXML::SetPathTime(LPCSTR lpszPath, time_t tValue) { return SetNodeTextByPath(lpszPath, TimeText(tValue).c_str()); }

// ---- Attributes at a path ---------------------------------------------------------------

LPCSTR CXML::GetPathAttribValue(LPCSTR lpszPath, LPCSTR lpszAttrib) {
  // The name is passed on as given. The fall-back to DATA belongs to the methods built on this
  // one, so a null name means something different here.
  return GetAttribValueByName(FindNodeByPath(lpszPath), lpszAttrib);
}

LPCSTR CXML::GetPathAttribText(LPCSTR lpszPath, LPCSTR lpszAttrib, LPCSTR lpszDefault) {
  LPCSTR lpszValue = GetPathAttribValue(lpszPath, OrData(lpszAttrib));
  return lpszValue ? lpszValue : lpszDefault;
}

int CXML::GetPathAttribString(LPCSTR lpszPath, LPCSTR lpszAttrib, LPCSTR lpszDefault, LPSTR lpszBuffer, int nSize) {
  (void)lpszDefault;  // a missing attribute leaves the buffer as it was
  LPCSTR lpszValue = GetPathAttribValue(lpszPath, OrData(lpszAttrib));
  // 0 covers a missing attribute as well as a buffer without room, and in both cases nothing is
  // written.
  if (!lpszValue || !lpszBuffer || nSize < 1) return 0;
  return static_cast<int>(CopyCut(lpszValue, lpszBuffer, nSize));
}

DWORD CXML::GetPathAttribInt(LPCSTR lpszPath, LPCSTR lpszAttrib, DWORD dwDefault) {
  LPCSTR lpszValue = GetPathAttribValue(lpszPath, OrData(lpszAttrib));
  // As with GetPathInt, only a missing value brings in the default.
  return lpszValue ? ToNumber(lpszValue) : dwDefault;
}

time_t CXML::GetPathAttribTime(LPCSTR lpszPath, LPCSTR lpszAttrib) {
  LPCSTR lpszValue = GetPathAttribValue(lpszPath, OrData(lpszAttrib));
  return lpszValue ? clibTextToTime(lpszValue) : 0;
}

BOOL CXML::SetPathAttribValue(LPCSTR lpszPath, LPCSTR lpszAttrib, LPCSTR lpszValue) {
  // The node is created before the attribute is set and is not removed again if setting it fails.
  XMLNODE* pNode = CreateNodeByPath(lpszPath, XMLNODE_ELEMENT, XMLINSERT_FIND);
  return pNode ? SetAttribValueByName(pNode, lpszAttrib, lpszValue) : FALSE;
}

BOOL CXML::SetPathAttribText(LPCSTR lpszPath, LPCSTR lpszAttrib, LPCSTR lpszText) {
  // Adds the DATA fall-back; the number and time setters come through here to get it too.
  return SetPathAttribValue(lpszPath, OrData(lpszAttrib), lpszText);
}

BOOL CXML::SetPathAttribInt(LPCSTR lpszPath, LPCSTR lpszAttrib, int nValue) {
  return SetPathAttribText(lpszPath, lpszAttrib, xmltext::Format("%d", nValue).c_str());
}

BOOL CXML::SetPathAttribTime(LPCSTR lpszPath, LPCSTR lpszAttrib, time_t tValue) {
  return SetPathAttribText(lpszPath, lpszAttrib, TimeText(tValue).c_str());
}

// ---- Special children -------------------------------------------------------------------

LPCSTR CXML::ChildOfType(XMLNODE* pNode, DWORD dwType) {
  // Looks at direct children only and returns the first of the type. Texts, comments and CDATA
  // keep their content in the node's name, hence GetNodeName.
  if (!pNode) return nullptr;
  for (XMLNODE* p = pNode->pFirstChild; p; p = p->pNext)
    if (p->dwType == dwType) return GetNodeName(p);
  return nullptr;
}

// Replaces the content of the first child of the type and leaves later ones alone; a new child is
// inserted only if there was none. Null text is refused, since strlen would read it.
BOOL CXML::SetChildOfType(XMLNODE* pNode, LPCSTR lpszText, DWORD dwType) {
  if (!pNode || !lpszText) return FALSE;
  for (XMLNODE* p = pNode->pFirstChild; p; p = p->pNext)
    if (p->dwType == dwType) return SetNodeName(p, lpszText);
  return InsertNode(pNode, nullptr, lpszText, static_cast<int>(std::strlen(lpszText)), dwType) ? TRUE : FALSE;
}

LPCSTR CXML::GetChildText(XMLNODE* pNode) { return ChildOfType(pNode, XMLNODE_TEXT); }
LPCSTR CXML::GetChildComment(XMLNODE* pNode) { return ChildOfType(pNode, XMLNODE_COMMENT); }
LPCSTR CXML::GetChildCData(XMLNODE* pNode) { return ChildOfType(pNode, XMLNODE_CDATA); }
BOOL CXML::SetChildText(XMLNODE* pNode, LPCSTR lpszText) { return SetChildOfType(pNode, lpszText, XMLNODE_TEXT); }
BOOL CXML::SetChildComment(XMLNODE* pNode, LPCSTR lpszText) { return SetChildOfType(pNode, lpszText, XMLNODE_COMMENT); }
BOOL CXML::SetChildCData(XMLNODE* pNode, LPCSTR lpszText) { return SetChildOfType(pNode, lpszText, XMLNODE_CDATA); }

// ---- Relative paths and children --------------------------------------------------------

XMLNODE* CXML::CreatePath(XMLNODE* pNode, LPCSTR lpszPath, DWORD dwType, DWORD dwFlags) {
  // dwType and dwFlags apply to every step, not just to the last one. If a step fails the result
  // is null, but nodes made for earlier steps remain.
  if (!lpszPath) return nullptr;
  XMLNODE* pCur = pNode;
  bool ok = ForEachStep(lpszPath, [&](LPCSTR lpszStep) {
    // pCur is captured by reference: each step's node becomes the parent of the next.
    pCur = InsertChildNode(pCur, lpszStep, dwType, dwFlags);
    return pCur != nullptr;
  });
  return ok ? pCur : nullptr;
}

XMLNODE* CXML::FindPath(XMLNODE* pNode, LPCSTR lpszPath, BOOL bCreate) {
  if (!lpszPath) return nullptr;
  XMLNODE* pCur = pNode;
  bool ok = ForEachStep(lpszPath, [&](LPCSTR lpszStep) {
    XMLNODE* pChild = FindChildNode(pCur, lpszStep);
    // Missing steps are created as elements. Without bCreate the null child ends the walk at the
    // first missing step.
    if (!pChild && bCreate) pChild = InsertChildNode(pCur, lpszStep, XMLNODE_ELEMENT, XMLINSERT_FIND);
    pCur = pChild;
    return pCur != nullptr;
  });
  return ok ? pCur : nullptr;
}

// nIndex counts from 0 among the matching children only. A null or empty name matches any named
// child.
XMLNODE* CXML::FindChildByIndex(XMLNODE* pNode, LPCSTR lpszName, int nIndex, BOOL bCreate) {
  if (!pNode || nIndex < 0) return nullptr;
  bool bAny = !lpszName || !*lpszName;
  int nCount = 0;
  XMLNODE* pLast = nullptr;
  for (XMLNODE* p = pNode->pFirstChild; p; p = p->pNext) {
    if (!XmlIsNamed(p->dwType) || (!bAny && !xmltext::NameEqual(GetNodeName(p), lpszName))) continue;
    // Compares before counting, so after a full pass nCount is the number of matches.
    if (nCount++ == nIndex) return p;
    pLast = p;
  }
  // Creation needs a real name, so a search for any child never adds one.
  if (!bCreate || bAny) return nullptr;
  int nName = static_cast<int>(std::strlen(lpszName));
  XMLNODE* pNew = nullptr;
  // Fills the gap up to nIndex. With two matches and nIndex 3, nodes are inserted for counts 2 and
  // 3 and the second is returned. pLast moves along so that each insertion refers to the node
  // before it. A failure leaves those already added.
  for (; nCount <= nIndex; ++nCount) {
    pNew = InsertNode(pNode, pLast, lpszName, nName, XMLNODE_ELEMENT);
    if (!pNew) return nullptr;
    pLast = pNew;
  }
  return pNew;
}

// Here the name is always compared; an empty one does not stand for any child as in
// FindChildByIndex.
XMLNODE* CXML::FindChildByAttrib(XMLNODE* pNode, LPCSTR lpszName, LPCSTR lpszAttrib, LPCSTR lpszValue) {
  if (!pNode) return nullptr;
  for (XMLNODE* p = pNode->pFirstChild; p; p = p->pNext) {
    if (!XmlIsNamed(p->dwType) || !xmltext::NameEqual(GetNodeName(p), lpszName)) continue;
    LPCSTR lpszHas = GetAttribValueByName(p, lpszAttrib);
    // The value is compared by the same rule as names. A child without the attribute never
    // matches, even when an empty value is sought.
    if (lpszHas && xmltext::NameEqual(lpszHas, lpszValue)) return p;
  }
  return nullptr;
}

// Empties the node but keeps it in the tree. The results of both removals are ignored, so TRUE
// means only that pNode was not null.
BOOL CXML::ClearNode(XMLNODE* pNode) {
  if (!pNode) return FALSE;
  RemoveChildNodes(pNode, nullptr);
  RemoveAllAttribs(pNode);
  return TRUE;
}

BOOL CXML::RemoveChildren(XMLNODE* pNode) {
  if (!pNode) return FALSE;
  // Attributes stay, unlike in ClearNode, and the result of the removal is passed on.
  return RemoveChildNodes(pNode, nullptr);
}
