/*
 * Walks the node tree depth first with its own stack of open elements. For each node Open writes
 * all that precedes the children and tells Render whether to go down; if not, the node is already
 * complete. When a list of siblings runs out, Render pops the element that holds it, writes its
 * end tag and goes on with that element's next sibling.
 */
#include "docs/XmlWriter.h"

#include "docs/XmlText.h"

#include <vector>

namespace xmlwriter {

namespace {

constexpr int kMaxIndent = 259;

// An unset string is null; it is written as empty text.
LPCSTR Str(const XmlStr& s) { return s.m_pStr ? s.m_pStr : ""; }

void Indent(std::string& out, int nLevel) {
  // Elements nested deeper than the cap are still written, just without further indentation.
  out.append(static_cast<size_t>(nLevel < kMaxIndent ? nLevel : kMaxIndent), '\t');
}

void Attributes(std::string& out, const XMLNODE* pNode) {
  for (const XMLATTRIB* a = pNode->pFirstAttrib; a; a = a->pNext) {
    out += ' ';
    xmltext::AppendEscapedName(out, Str(a->name));
    out += "=\"";
    xmltext::AppendEscaped(out, Str(a->value));
    out += '"';
  }
}

void StartTag(std::string& out, const XMLNODE* pNode, int nLevel) {
  Indent(out, nLevel);
  out += '<';
  xmltext::AppendEscapedName(out, Str(pNode->name));
  Attributes(out, pNode);
}

// Writes what comes before a node's children; true when the children and an end tag follow.
bool Open(std::string& out, const XMLNODE* pNode, int nLevel) {
  switch (pNode->dwType) {
  case XMLNODE_DECLARATION:
    Indent(out, nLevel);
    out += "<?";
    xmltext::AppendEscapedName(out, Str(pNode->name));
    Attributes(out, pNode);
    out += "?>\r\n";
    return false;
  case XMLNODE_EMPTY:
  case XMLNODE_ELEMENT: {
    // An empty element given children is written with them rather than dropping them.
    const XMLNODE* pChild = pNode->pFirstChild;
    StartTag(out, pNode, nLevel);
    if (!pChild) {
      out += "/>\r\n";
      return false;
    }
    // A lone text child stays on the line of its tags, as in "<a>x</a>". Text with siblings gets a
    // line of its own, and the parser trims the added line breaks and tabs when it reads them
    // back. If the lone text is empty, the element is closed with "/>".
    if (pChild->dwType == XMLNODE_TEXT && !pChild->pNext) {
      if (!*Str(pChild->name)) {
        out += "/>\r\n";
        return false;
      }
      out += '>';
      xmltext::AppendEscaped(out, Str(pChild->name));
      out += "</";
      xmltext::AppendEscapedName(out, Str(pNode->name));
      out += ">\r\n";
      return false;
    }
    out += ">\r\n";
    return true;
  }
  case XMLNODE_TEXT:
    Indent(out, nLevel);
    xmltext::AppendEscaped(out, Str(pNode->name));
    out += "\r\n";
    return false;
  case XMLNODE_COMMENT:
    Indent(out, nLevel);
    out += "<!--";
    out += Str(pNode->name);
    out += "-->\r\n";
    return false;
  case XMLNODE_CDATA:
    Indent(out, nLevel);
    out += "<![CDATA[";
    out += Str(pNode->name);
    out += "]]>\r\n";
    return false;
  default: return false;  // pending elements and unknown types are not written
  }
}

}  // namespace

void Render(XMLNODE* pFirst, std::string& out) {
  struct Open_ {
    const XMLNODE* pNode;
    int nLevel;
  };
  std::vector<Open_> open;
  const XMLNODE* pNode = pFirst;
  int nLevel = 0;
  while (pNode || !open.empty()) {
    // The children of the top entry are done. Its level is restored with it, so that the end tag
    // and the next sibling line up with the start tag: an element a holding an empty b gives
    // "<a>", then a tab and "<b/>", then "</a>".
    if (!pNode) {
      Open_ top = open.back();
      open.pop_back();
      Indent(out, top.nLevel);
      out += "</";
      xmltext::AppendEscapedName(out, Str(top.pNode->name));
      out += ">\r\n";
      pNode = top.pNode->pNext;
      nLevel = top.nLevel;
      continue;
    }
    if (Open(out, pNode, nLevel)) {
      open.push_back({pNode, nLevel});
      pNode = pNode->pFirstChild;
      ++nLevel;
    } else {
      pNode = pNode->pNext;
    }
  }
}

}  // namespace xmlwriter
