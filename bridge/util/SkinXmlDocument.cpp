#include "bridge/util/SkinXmlDocument.h"

#include "docs/XmlRecords.h"
#include "foundation/FileIO.h"

#include <strings.h>

namespace bridge {

bool SkinXmlDocument::Load(const std::string& path) {
    const auto bytes = platform::FileIO::readFile(path, kMaxFileBytes);
    if (!bytes) return false;
    return LoadText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

bool SkinXmlDocument::LoadText(std::string_view text) {
    if (text.empty() || text.size() > kMaxFileBytes) return false;
    const std::string copy(text);  // the parser wants a terminated text
    return xml_.ParseBuffer(copy.c_str(), static_cast<int>(copy.size()), XMLCP_UTF8) != FALSE;
}

bool SkinXmlDocument::IsElement(XMLNODE* node) {
    const DWORD type = xml_.GetNodeType(node);
    return type == XMLNODE_ELEMENT || type == XMLNODE_EMPTY;
}

XMLNODE* SkinXmlDocument::Find(std::initializer_list<const char*> path) {
    XMLNODE* parent = nullptr;  // the top level
    for (const char* name : path) {
        XMLNODE* found = nullptr;
        for (XMLNODE* node = xml_.GetFirstChildNode(parent); node; node = xml_.GetNextSiblingNode(node)) {
            const char* nodeName = xml_.GetNodeName(node);
            if (IsElement(node) && nodeName && strcasecmp(nodeName, name) == 0) {
                found = node;
                break;
            }
        }
        if (!found) return nullptr;
        parent = found;
    }
    return parent;
}

std::vector<XMLNODE*> SkinXmlDocument::ChildElements(XMLNODE* parent) {
    std::vector<XMLNODE*> children;
    if (!parent) return children;
    for (XMLNODE* node = xml_.GetFirstChildNode(parent); node; node = xml_.GetNextSiblingNode(node)) {
        if (IsElement(node)) children.push_back(node);
    }
    return children;
}

std::string SkinXmlDocument::Name(XMLNODE* element) {
    const char* name = element ? xml_.GetNodeName(element) : nullptr;
    return name ? name : "";
}

std::string SkinXmlDocument::Attr(XMLNODE* element, const char* name) {
    const char* value = element ? xml_.GetAttribValueByName(element, name) : nullptr;
    return value ? value : "";
}

}  // namespace bridge
