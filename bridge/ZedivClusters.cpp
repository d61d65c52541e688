/*
 * Turns an XML configuration text into a list of clusters with their hosts and answers lookups on
 * that list by id. Parse walks the XML tree once and copies the attribute texts out, so nothing in
 * the result points into the tree, which is gone when Parse returns. The lookups scan the copied
 * list in document order and change nothing. They differ in how they treat a repeated cluster id
 * and an incomplete host.
 */
#include "bridge/ZedivClusters.h"

#include "bridge/util/BridgeText.h"

#include "docs/CXML.h"
#include "docs/XmlCodePages.h"
#include "docs/XmlRecords.h"

#include <strings.h>

#include <cstring>
#include <string_view>

namespace bridge {

namespace {

// A null pointer becomes an empty view here, because building a string_view from null is
// undefined.
std::string_view XmlName(const XmlStr& text) {
    return text.m_pStr ? std::string_view(text.m_pStr) : std::string_view();
}

// The first match wins when a name is repeated. An absent attribute and one with an empty value
// both give "", so callers cannot tell them apart.
std::string Attribute(const XMLNODE& node, std::string_view name) {
    for (const XMLATTRIB* attrib = node.pFirstAttrib; attrib; attrib = attrib->pNext) {
        if (XmlName(attrib->name) == name) return std::string(XmlName(attrib->value));
    }
    return std::string();
}

// "yes" counts in any letter case; other words, such as "true", count as false.
bool AttributeTrue(const std::string& text) { return strcasecmp(text.c_str(), "YES") == 0 || text == "1"; }

void CollectClusters(const XMLNODE* node, std::vector<ZedivClusters::Cluster>& clusters) {
    for (; node; node = node->pNext) {
        if (!XmlIsElementType(node->dwType)) continue;
        if (XmlName(node->name) == "Cluster") {
            ZedivClusters::Cluster cluster;
            cluster.id = BridgeText::leadingInt32(Attribute(*node, "ID"));
            for (const XMLNODE* child = node->pFirstChild; child; child = child->pNext) {
                if (!XmlIsElementType(child->dwType) || XmlName(child->name) != "Host") continue;
                cluster.hosts.push_back({Attribute(*child, "ID"), Attribute(*child, "Addr"),
                                         Attribute(*child, "AddrIPV6"), Attribute(*child, "UseIPV6"),
                                         Attribute(*child, "Port"), Attribute(*child, "Name")});
            }
            clusters.push_back(std::move(cluster));
        }
        // The descent covers every element, a Cluster included, so nested clusters are found too.
        // Adding the outer cluster before this call is what keeps document order.
        CollectClusters(node->pFirstChild, clusters);
    }
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not expanded again. The searched text must not be empty, or the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

ValueMap HostRecord(const std::string& ip, const ZedivClusters::Host& host) {
    ValueMap record;
    record.set("ip", ip);
    record.set("port", host.port);
    record.set("name", host.name);
    record.set("id", host.id);
    return record;
}

}  // namespace

std::unique_ptr<ZedivClusters> ZedivClusters::Parse(const std::string& configText) {
    if (configText.empty()) return nullptr;
    std::string text = configText;
    ReplaceAll(text, "gb2312", "UTF-8");
    ReplaceAll(text, "GB2312", "UTF-8");
    CXML xml(nullptr, XMLCP_UTF8);
    if (!xml.ParseBuffer(text.data(), static_cast<int>(text.size()), XMLCP_UTF8)) return nullptr;
    auto parsed = std::make_unique<ZedivClusters>();
    XMLNODE* root = xml.GetRootNode();
    // A document without a root still gives an object, one with no clusters; null is kept for an
    // empty text or a failed parse.
    if (root) CollectClusters(root, parsed->clusters_);
    return parsed;
}

std::optional<ValueMap> ZedivClusters::ConnectedHost(std::int32_t clusterId, std::int32_t hostId) const {
    for (const Cluster& cluster : clusters_) {
        if (cluster.id != clusterId) continue;
        for (const Host& host : cluster.hosts) {
            // The id is compared as a number but returned as its text. A host that matches but
            // lacks a field does not end the search: later hosts, and later clusters with the same
            // id, are still tried.
            if (BridgeText::leadingInt32(host.id) != hostId) continue;
            const std::string& ip = AttributeTrue(host.useIPv6) ? host.addrIPv6 : host.addr;
            if (!ip.empty() && !host.port.empty() && !host.name.empty() && !host.id.empty()) {
                return HostRecord(ip, host);
            }
        }
    }
    return std::nullopt;
}

Value::Array ZedivClusters::ClusterIds() const {
    Value::Array ids;
    for (const Cluster& cluster : clusters_) ids.emplace_back(static_cast<std::int64_t>(cluster.id));
    return ids;
}

std::optional<Value::Array> ZedivClusters::HostsOf(std::int32_t clusterId) const {
    for (const Cluster& cluster : clusters_) {
        if (cluster.id != clusterId) continue;
        Value::Array hosts;
        for (const Host& host : cluster.hosts) {
            // The id is not required here, and the plain address is used whatever useIPv6 says.
            if (host.addr.empty() || host.port.empty() || host.name.empty()) continue;
            hosts.emplace_back(HostRecord(host.addr, host));
        }
        // Returning inside the loop ignores later clusters with the same id. A cluster without a
        // complete host gives an empty array, which differs from the nullopt for an unknown id.
        return hosts;
    }
    return std::nullopt;
}

}  // namespace bridge
