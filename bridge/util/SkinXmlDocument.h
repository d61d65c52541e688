#pragma once
// A small UTF-8 XML file of the unpacked resource tree (skin colours, sizes, font families,
// share pairs) read whole into the core's XML tree, with the few walks the tables need:
// a path of element names from the root element (names compared without regard to ASCII
// letter case, as the core's tree compares them), the child elements of an element and an
// attribute's text ("" when absent). One thread at a time.

#include "docs/CXML.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

class SkinXmlDocument {
public:
    static constexpr std::size_t kMaxFileBytes = 4u << 20;

    // False when the file is missing, larger than kMaxFileBytes or does not parse.
    bool Load(const std::string& path);
    bool LoadText(std::string_view text);

    // The element at the path of names, the first being the root element's; null when any
    // step is missing.
    XMLNODE* Find(std::initializer_list<const char*> path);
    std::vector<XMLNODE*> ChildElements(XMLNODE* parent);
    std::string Name(XMLNODE* element);
    std::string Attr(XMLNODE* element, const char* name);

private:
    bool IsElement(XMLNODE* node);

    CXML xml_{nullptr, XMLCP_UTF8};
};

}  // namespace bridge
