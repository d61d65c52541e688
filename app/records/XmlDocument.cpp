#include "records/XmlDocument.h"

#include "records/ConfigValue.h"

#include "foundation/FileIO.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <mutex>
#include <system_error>

namespace etrade {
namespace {

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

void ignoreError(void*, xmlErrorPtr) {}

bool hasEntries(void* hash) { return hash != nullptr && xmlHashSize(static_cast<xmlHashTablePtr>(hash)) > 0; }

bool declaresEntities(xmlDocPtr doc) {
    for (xmlDtdPtr dtd : {doc->intSubset, doc->extSubset}) {
        if (dtd != nullptr && (hasEntries(dtd->entities) || hasEntries(dtd->pentities))) return true;
    }
    return false;
}

void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::string XmlNode::name() const {
    if (node_ == nullptr || node_->name == nullptr) return {};
    return reinterpret_cast<const char*>(node_->name);
}

std::string XmlNode::text() const {
    if (node_ == nullptr) return {};
    xmlChar* content = xmlNodeGetContent(node_);
    if (content == nullptr) return {};
    std::string out(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return out;
}

std::optional<std::vector<XmlNode>> XmlNode::xpath(const std::string& expr) const {
    if (node_ == nullptr || doc_ == nullptr) return std::nullopt;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc_->doc_);
    if (ctx == nullptr) return std::nullopt;
    ctx->error = ignoreError;
    ctx->node = node_;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.c_str()), ctx);
    std::optional<std::vector<XmlNode>> nodes;
    if (result != nullptr && result->type == XPATH_NODESET) {
        nodes.emplace();
        if (xmlNodeSetPtr set = result->nodesetval; set != nullptr) {
            nodes->reserve(static_cast<std::size_t>(set->nodeNr));
            for (int i = 0; i < set->nodeNr; ++i) nodes->push_back(XmlNode(doc_, set->nodeTab[i]));
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return nodes;
}

XmlNode XmlNode::first(const std::string& expr) const {
    auto nodes = xpath(expr);
    if (!nodes || nodes->empty()) return {};
    return nodes->front();
}

std::string XmlNode::GetAttributeStringValue(std::string_view name) const {
    if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return {};
    const std::string key(name);
    xmlChar* value = xmlGetNoNsProp(node_, reinterpret_cast<const xmlChar*>(key.c_str()));
    if (value == nullptr) return {};
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

std::int32_t XmlNode::GetAttrbuteIntValue(std::string_view name) const {
    return LeadingInt32(GetAttributeStringValue(name));
}

bool XmlNode::GetAttrbuteBoolValue(std::string_view name) const { return ConfigBool(GetAttributeStringValue(name)); }

XmlDocument::~XmlDocument() { xmlFreeDoc(doc_); }

std::unique_ptr<XmlDocument> XmlDocument::parse(std::string_view bytes, std::string* error) {
    initLibrary();
    if (bytes.size() > kMaxBytes) {
        setError(error, "document larger than " + std::to_string(kMaxBytes) + " bytes");
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) {
        setError(error, "out of memory");
        return nullptr;
    }
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", options);
    if (doc == nullptr || !ctxt->wellFormed) {
        xmlErrorPtr last = xmlCtxtGetLastError(ctxt);
        std::string reason = last != nullptr && last->message != nullptr ? last->message : "not well-formed";
        while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
        setError(error, "malformed XML: " + reason);
        xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
        return nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    if (declaresEntities(doc)) {
        setError(error, "entity declarations are not accepted");
        xmlFreeDoc(doc);
        return nullptr;
    }
    if (xmlDocGetRootElement(doc) == nullptr) {
        setError(error, "no root element");
        xmlFreeDoc(doc);
        return nullptr;
    }
    return std::unique_ptr<XmlDocument>(new XmlDocument(doc));
}

std::unique_ptr<XmlDocument> XmlDocument::parseFile(const std::string& path, std::string* error) {
    std::error_code readError;
    auto bytes = platform::FileIO::readFile(path, kMaxBytes, readError);
    if (!bytes) {
        if (readError == std::errc::file_too_large)
            setError(error, "document larger than " + std::to_string(kMaxBytes) + " bytes");
        else
            setError(error, "cannot read " + path + ": " + readError.message());
        return nullptr;
    }
    return parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error);
}

XmlNode XmlDocument::root() const { return XmlNode(this, xmlDocGetRootElement(doc_)); }

}  // namespace etrade
