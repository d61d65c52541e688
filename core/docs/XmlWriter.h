#pragma once
// Renders nodes as indented XML text: one node per line, a tab per level, CR LF at the end
// of every line. Names, attribute values and text pass through the runtime library's XML
// escape; comments and CDATA content are written as they are. Lines are as long as their
// content needs, and the walk does not recurse.

#include "docs/CXMLCore.h"

#include <string>

namespace xmlwriter {

// Renders the node and every sibling after it at level 0, appending to out.
void Render(XMLNODE* pFirst, std::string& out);

}  // namespace xmlwriter
