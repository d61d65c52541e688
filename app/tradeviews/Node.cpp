/*
 * Turns a property-list array into a two-level tree in which each parent owns its children. Both
 * levels draw on one counter, so a group's index comes just before its children's.
 */
#include "tradeviews/Node.h"

namespace etrade {
namespace {

std::unique_ptr<Node> itemNode(const platform::PlistValue& item, std::int32_t level) {
    auto node = std::make_unique<Node>();
    if (const auto* name = item.find("Name")) node->name = name->toText();
    if (const auto* image = item.find("Image")) node->image = image->toText();
    node->level = level;
    return node;
}

const platform::PlistValue::Array* childItems(const platform::PlistValue& item) {
    const auto* children = item.find("Children");
    return children ? children->get<platform::PlistValue::Array>() : nullptr;
}

}  // namespace

std::unique_ptr<Node> Node::buildTree(const platform::PlistValue::Array& items,
                                      const std::function<std::int32_t(const std::string&)>& idOf) {
    auto root = std::make_unique<Node>();
    std::int32_t counter = 0;
    for (const platform::PlistValue& item : items) {
        if (!item.get<platform::PlistValue::Dict>()) continue;
        auto node = itemNode(item, 1);
        const auto* children = childItems(item);
        // An empty Children array leaves the item a leaf, which gets its id by name.
        node->isGroup = children && !children->empty();
        node->ngnid = node->isGroup ? -1 : idOf(node->name);
        // A leaf, a group of two and another leaf get 0, 1, 2, 3 and 4; skipped entries use no
        // number.
        node->nnodeindex = counter++;
        if (node->isGroup) {
            for (const platform::PlistValue& childItem : *children) {
                if (!childItem.get<platform::PlistValue::Dict>()) continue;
                auto child = itemNode(childItem, 2);
                child->nnodeindex = counter++;
                // First-level nodes keep the default 0, which is also the first item's index, so
                // only level tells them from that item's children.
                child->nParentNodeindex = node->nnodeindex;
                child->ngnid = idOf(child->name);
                node->children.push_back(std::move(child));
            }
        }
        root->children.push_back(std::move(node));
    }
    return root;
}

}  // namespace etrade
