/*
 * Loads byte-keyed names from a configuration node into a table and copies them out again as C
 * text.
 */
#include "tcapi/TcItemNames.h"

#include "clib/ClibNumberText.h"
#include "docs/CXMLCore.h"
#include "docs/XmlRecords.h"

#include <cstdio>
#include <strings.h>

namespace tcapi {

int LoadItemNames(CXMLCore& xml, XMLNODE* pNode, TcItemNameTable& table) {
  if (pNode == nullptr) return 0;
  int nCount = 0;
  for (XMLNODE* pChild = xml.GetFirstChildNode(pNode); pChild != nullptr; pChild = xml.GetNextSiblingNode(pChild)) {
    if (!XmlIsElementType(xml.GetNodeType(pChild))) continue;
    LPCSTR lpszName = xml.GetNodeName(pChild);
    if (lpszName == nullptr || strcasecmp(lpszName, "Item") != 0) continue;
    // Only the low byte counts: ID 259 (0x103) lands on key 3.
    const BYTE cKey = static_cast<BYTE>(clibStrToLong(xml.GetAttribValueByName(pChild, "ID")) & 0xFF);
    LPCSTR lpszText = xml.GetAttribValueByName(pChild, "Name");
    // An item without a name stores the empty text, which a lookup cannot tell from an absent key.
    table[cKey] = lpszText != nullptr ? lpszText : "";
    // A replaced duplicate counts too, so the answer can exceed the keys added.
    ++nCount;
  }
  return nCount;
}

LPSTR LookupItemName(const TcItemNameTable& table, BYTE cKey, LPSTR lpszOut, int nSize) {
  if (lpszOut == nullptr || nSize <= 0) return lpszOut;
  const auto it = table.find(cKey);
  std::snprintf(lpszOut, static_cast<size_t>(nSize), "%s", it != table.end() ? it->second.c_str() : "");
  return lpszOut;
}

}  // namespace tcapi
