#pragma once

#include "foundation/PropertyList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace etrade {

// One item of the trading function tree: a first-level item (a group or a leaf) or a
// second-level leaf. Items are numbered depth first over the whole tree from 0.
struct Node {
    std::string name;
    std::string image;  // an image resource's name, or empty
    std::vector<std::unique_ptr<Node>> children;
    bool isGroup = false;
    std::int32_t level = 0;
    std::int32_t nnodeindex = 0;
    std::int32_t ngnid = 0;  // -1 for groups and unknown names
    std::int32_t nParentNodeindex = 0;

    // The invisible root of a tree read from an item array ({"Name", "Image", "Children"}
    // dictionaries). Two levels are read; deeper items, and entries that are not
    // dictionaries, are left out. `idOf` gives a leaf's function id from its name.
    static std::unique_ptr<Node> buildTree(const platform::PlistValue::Array& items,
                                           const std::function<std::int32_t(const std::string&)>& idOf);
};

}  // namespace etrade
