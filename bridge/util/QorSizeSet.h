#pragma once
// Item sizes, bold flags, scale factors and font families of the interface, from
// "syscfg/size_set.xml" (or "syscfg/size_set_big.xml" for large print) and
// "syscfg/fontfamily.xml" of the home folder, with the lookups that turn them into sizes
// and fonts. An item is looked up in its group, then in the group "Default" (but the group
// itself must exist). A missing file leaves no items (and the factors as they were); the
// lookups then give 0, false or the system font. The shared instance loads at first use;
// main thread only.

#include "bridge/Value.h"
#include "bridge/util/QorFont.h"

#include <map>
#include <optional>
#include <string>

namespace bridge {

class QorSizeSet {
public:
    static QorSizeSet& sharedInstance();
    // Loads the normal size file and the font families from the home folder (ending in "/").
    explicit QorSizeSet(std::string homePath);

    void ReLoad(bool large);
    void initXML(bool large);
    void initFontFamilyXML();
    // Where the platform's installed families are asked; none: no family is installed. The
    // catalog must outlive its use here.
    void SetFontFamilyCatalog(const FontFamilyCatalog* catalog) { catalog_ = catalog; }

    // "Ivalue" times em3 when the item has one, else its "Ivalue3" unscaled; 0 without item.
    double GetFValue(const std::string& group, const std::string& item, double em0, double em1, double em2,
                     double em3) const;
    double GetFont(const std::string& group, const std::string& item) const;
    double GetSize(const std::string& group, const std::string& item) const;
    double GetImgSize(const std::string& group, const std::string& item) const;
    double GetFontScale() const { return font_em0; }
    double GetSizeByHeight(const std::string& group, const std::string& item) const;
    // The group's own item only.
    bool isFontBold(const std::string& group, const std::string& item) const;
    QorFont GetBoldFont(const std::string& group, const std::string& item) const;
    QorFont GetBoldFonttWithSize(const std::string& group, const std::string& item, double size) const;
    // The configured family ("<group>_<item>", "_Bold" added for bold items) when installed,
    // else the system font.
    QorFont GetFont2(const std::string& group, const std::string& item) const;
    QorFont GetFontWithSize(const std::string& group, const std::string& item, double size) const;
    // {group: {item: {attribute: text}}}, compact.
    std::string getSizeJsonString() const;

    double font_em0 = 0, font_em1 = 0, font_em2 = 0, font_em3 = 0, font_em4 = 0;
    double size_em0 = 0, size_em1 = 0, size_em2 = 0, size_em3 = 0, size_em4 = 0;
    double imgsize_em0 = 0, imgsize_em1 = 0, imgsize_em2 = 0, imgsize_em3 = 0, imgsize_em4 = 0;

private:
    const ValueMap* Item(const std::string& group, const std::string& item) const;
    bool ItemBold(const std::string& group, const std::string& item) const;
    QorFont FamilyFont(const std::string& group, const std::string& item, double size, const QorFont& fallback) const;

    std::string homePath_;
    ValueMap m_IValueDict;
    std::map<std::string, std::string> m_FontFamilyDict;
    const FontFamilyCatalog* catalog_ = nullptr;
};

}  // namespace bridge
