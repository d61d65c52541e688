#pragma once
// Names of byte-coded items (kinds, modes, flags) as a configuration lists them:
//
//   <Node><Item ID="3" Name="..."/>...</Node>
//
// The key is the low byte of "ID"; a later item with the same key replaces the earlier name.

#include "clib/ClibTypes.h"

#include <map>
#include <string>

class CXMLCore;
struct XMLNODE;

using TcItemNameTable = std::map<BYTE, std::string>;

namespace tcapi {

// Adds the names of the "Item" children (any letter case) of the node; answers how many.
int LoadItemNames(CXMLCore& xml, XMLNODE* pNode, TcItemNameTable& table);
// Copies the key's name into the buffer, cut to fit; an absent key gives the empty text.
LPSTR LookupItemName(const TcItemNameTable& table, BYTE cKey, LPSTR lpszOut, int nSize);

}  // namespace tcapi
