#pragma once
// Addressing in a JSON configuration document. A section is a path of at most ten
// components split at "/" and trimmed of blanks and tabs ("/" alone is the root, an empty
// component names the member with the empty key); a longer path falls back to the root.
// With index -1 the key names a member of the section; with an index the section is a
// table of rows and the key, read as a number, selects the cell. Lookups create nothing
// (a null member met on the way becomes an empty container); with bCreate, missing members
// come back pending and join the document only when a value is assigned to them.
// Every node returned carries a new reference for the caller.

#include "clib/ClibTypes.h"

#include <string>
#include <vector>

class CJsonVariant;

class CfgJsonPath {
 public:
  static constexpr int kMaxComponents = 10;
  static constexpr size_t kMaxPathLength = 259;

  // The components, or none for the root (also when there are too many).
  static std::vector<std::string> Split(LPCSTR lpszSection);
  static CJsonVariant* FindSection(CJsonVariant* pRoot, LPCSTR lpszSection, bool bCreate);
  static CJsonVariant* FindNode(CJsonVariant* pRoot, LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bCreate);
};
