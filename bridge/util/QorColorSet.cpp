/*
 * Loads the colour file of each skin into memory and answers lookups by group, item and skin
 * index. initXML reads one file and appends one entry to each of two parallel lists: numeric
 * colours for GetColor and ColorExist, and the original texts for getColorJsonString. Calls
 * without an index ask QorUtil for the current scheme each time, so a change of scheme shows
 * without reloading.
 */
#include "bridge/util/QorColorSet.h"

#include "bridge/ValueJson.h"
#include "bridge/util/QorUtil.h"
#include "bridge/util/SkinXmlDocument.h"

#include <cstdlib>

namespace bridge {
namespace {

// Text that does not start with a number gives 0, and values are not limited to a range.
double ColorNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::vector<std::string> RegisteredFolders() {
    std::vector<std::string> folders;
    if (const auto skins = QorUtil::GetAllSkinCfg()) {
        for (const QorColorCfg& skin : *skins) folders.push_back(skin.folderName);
    }
    return folders;
}

}  // namespace

QorColorSet& QorColorSet::sharedInstance() {
    // The home path and the folder list are read once, on the first call, so both must be in place
    // before it. A skin registered later is not picked up by itself.
    static QorColorSet instance(QorUtil::GetHomePath(), RegisteredFolders());
    return instance;
}

QorColorSet::QorColorSet(std::string homePath, const std::vector<std::string>& skinFolders)
    : homePath_(std::move(homePath)) {
    for (const std::string& folder : skinFolders) initXML(folder);
}

void QorColorSet::initXML(const std::string& folderName) {
    Groups colors;
    ValueMap texts;
    SkinXmlDocument doc;
    if (doc.Load(homePath_ + "skin/" + folderName + "/color_set.xml")) {
        for (XMLNODE* groupNode : doc.ChildElements(doc.Find({"Nodes"}))) {
            const std::string group = doc.Name(groupNode);
            if (group.empty()) continue;
            std::map<std::string, QorColor> groupColors;
            ValueMap groupTexts;
            for (XMLNODE* itemNode : doc.ChildElements(groupNode)) {
                const std::string name = doc.Attr(itemNode, "name");
                const std::string r = doc.Attr(itemNode, "R");
                const std::string g = doc.Attr(itemNode, "G");
                const std::string b = doc.Attr(itemNode, "B");
                std::string opacity = doc.Attr(itemNode, "Opacity");
                // Filled in before both stores, so the JSON text shows "1" as well.
                if (opacity.empty()) opacity = "1";
                if (name.empty() || r.empty() || g.empty() || b.empty()) continue;
                // R "51" becomes 0.2, while the opacity is already a fraction and is not divided.
                // A repeated name overwrites the earlier colour.
                groupColors[name] = {ColorNumber(r) / 255.0, ColorNumber(g) / 255.0, ColorNumber(b) / 255.0,
                                     ColorNumber(opacity)};
                ValueMap itemTexts;
                itemTexts.set("R", Value(r));
                itemTexts.set("G", Value(g));
                itemTexts.set("B", Value(b));
                itemTexts.set("Opacity", Value(opacity));
                groupTexts.set(name, Value(std::move(itemTexts)));
            }
            // A second group with the same tag replaces the first as a whole; their items are not
            // merged. A group without usable items is still stored, which lets GetColor fall back
            // to "Default" for it.
            colors[group] = std::move(groupColors);
            texts.set(group, Value(std::move(groupTexts)));
        }
    }
    // Both lists grow outside the if, even when the load failed. Skipping either one would shift
    // the index of the later skins or pair colours with another skin's texts.
    m_ColorDict.push_back(std::move(colors));
    m_ColorOriDict.push_back(std::move(texts));
}

QorColor QorColorSet::GetColor(const std::string& group, const std::string& item) const {
    return GetColor(group, item, QorUtil::GetSkinScheme());
}

QorColor QorColorSet::GetColor(const std::string& group, const std::string& item, std::uint64_t type) const {
    if (type >= m_ColorDict.size()) return {};
    const Groups& skin = m_ColorDict[type];
    const auto groupIt = skin.find(group);
    // The fallback is for a missing item in a known group; an unknown group gives white without a
    // look at "Default".
    if (groupIt == skin.end()) return {};
    if (const auto it = groupIt->second.find(item); it != groupIt->second.end()) return it->second;
    if (const auto fallback = skin.find("Default"); fallback != skin.end()) {
        if (const auto it = fallback->second.find(item); it != fallback->second.end()) return it->second;
    }
    return {};
}

bool QorColorSet::ColorExist(const std::string& group, const std::string& item) const {
    return ColorExist(group, item, QorUtil::GetSkinScheme());
}

bool QorColorSet::ColorExist(const std::string& group, const std::string& item, std::uint64_t type) const {
    if (type >= m_ColorDict.size()) return false;
    const auto groupIt = m_ColorDict[type].find(group);
    // False does not mean that GetColor gives white, as the item may still come from "Default".
    // True tells a stored white from the white of a failed lookup.
    return groupIt != m_ColorDict[type].end() && groupIt->second.count(item) > 0;
}

std::string QorColorSet::getColorJsonString() const {
    const std::uint64_t scheme = QorUtil::GetSkinScheme();
    if (scheme >= m_ColorOriDict.size()) return "";
    // A failed write also gives "", the same as a missing skin.
    return ValueJson::write(Value(m_ColorOriDict[scheme]), ValueJson::Style::Compact).value_or("");
}

}  // namespace bridge
