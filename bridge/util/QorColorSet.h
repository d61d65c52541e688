#pragma once
// The colours of every registered skin, by group and item name, from "skin/<folder>/
// color_set.xml" of the home folder: root "Nodes", its child elements the groups (named by
// tag; "Default" is the fallback group), theirs the items with "name", "R", "G", "B" (0-255)
// and "Opacity" (0-1, "1" when absent). Items missing any of the four are skipped.
//
// Skins keep the index of their place in the skin list: a skin whose file is missing or
// does not parse keeps an empty entry, so the skins after it still answer for their own
// index. Lookups of a missing skin, group or item give white. The shared instance loads the
// skins registered at its first use; main thread only.

#include "bridge/Value.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bridge {

// Red, green, blue and alpha in 0-1.
struct QorColor {
    double red = 1, green = 1, blue = 1, alpha = 1;
    bool operator==(const QorColor&) const = default;
};

class QorColorSet {
public:
    static QorColorSet& sharedInstance();
    // The skins of the folders in this order, from the home folder (ending in "/").
    QorColorSet(std::string homePath, const std::vector<std::string>& skinFolders);

    // Appends the skin of the folder (an empty entry when its file does not read).
    void initXML(const std::string& folderName);

    // Of the current skin (QorUtil::GetSkinScheme) or of the given index.
    QorColor GetColor(const std::string& group, const std::string& item) const;
    QorColor GetColor(const std::string& group, const std::string& item, std::uint64_t type) const;
    // Only the named group counts here, not "Default".
    bool ColorExist(const std::string& group, const std::string& item) const;
    bool ColorExist(const std::string& group, const std::string& item, std::uint64_t type) const;
    // The current skin's texts as read, {group: {item: {"R","G","B","Opacity"}}}, compact;
    // "" when there is no such skin.
    std::string getColorJsonString() const;

    std::size_t SkinCount() const { return m_ColorDict.size(); }

private:
    using Groups = std::map<std::string, std::map<std::string, QorColor>>;

    std::string homePath_;
    std::vector<Groups> m_ColorDict;
    std::vector<ValueMap> m_ColorOriDict;
};

}  // namespace bridge
