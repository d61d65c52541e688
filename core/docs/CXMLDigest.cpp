// A keyed digest of a subtree, with which a caller checks that a configuration section has
// not been altered.
#include "docs/CXML.h"

#include "clib/ClibMD5.h"
#include "crypto/CBlowfishContext.h"
#include "docs/XmlDigestKey.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void AppendLine(std::string& text, LPCSTR lpszName, LPCSTR lpszValue) {
  text += '<';
  text += lpszName ? lpszName : "";
  text += ':';
  text += lpszValue ? lpszValue : "";
  text += ">\r\n";
}

}  // namespace

BOOL CXML::GetNodeDigest(LPCSTR lpszPath, LPSTR lpszBuffer, int nSize, BOOL bWithAttribs) {
  if (lpszBuffer && nSize > 0) std::memset(lpszBuffer, 0, static_cast<size_t>(nSize));
  XMLNODE* pNode = FindNodeByPath(lpszPath);
  if (!pNode) return FALSE;
  // One line per node and attribute, depth first in document order; text nodes belong to
  // their parent's line.
  std::string text;
  std::vector<XMLNODE*> stack{pNode};
  std::vector<XMLNODE*> children;
  while (!stack.empty()) {
    XMLNODE* pCur = stack.back();
    stack.pop_back();
    AppendLine(text, GetNodeName(pCur), GetNodeText(pCur));
    if (bWithAttribs)
      for (XMLATTRIB* a = pCur->pFirstAttrib; a; a = a->pNext) AppendLine(text, a->name.m_pStr, a->value.m_pStr);
    children.clear();
    for (XMLNODE* c = pCur->pFirstChild; c; c = c->pNext)
      if (c->dwType != XMLNODE_TEXT) children.push_back(c);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  std::string key = XmlDigestKey::Get();
  CBlowfishContext cipher(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  size_t nWhole = text.size() / 8 * 8;
  if (nWhole > 0 && nWhole <= 0x7FFFFFFF)
    cipher.EncryptBuffer(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(nWhole));
  char szHex[33];
  clibMD5ToHex(text.data(), static_cast<int>(text.size()), szHex);
  if (lpszBuffer && nSize > 0) {
    size_t n = std::min(static_cast<size_t>(nSize - 1), std::strlen(szHex));
    std::memcpy(lpszBuffer, szHex, n);
    lpszBuffer[n] = '\0';
  }
  return TRUE;
}
