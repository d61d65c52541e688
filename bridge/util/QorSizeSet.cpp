/*
 * Loads item sizes, scale factors and font families from XML files and answers lookups on them.
 * initXML fills a map of groups, items and attribute texts together with the factors;
 * initFontFamilyXML fills the family table. The texts stay unparsed until a lookup turns them into
 * a number or a flag. Font lookups join both tables: size and boldness come from the item, the
 * family from the table, and the installed-font catalog decides whether that family is used.
 */
#include "bridge/util/QorSizeSet.h"

#include "bridge/ValueJson.h"
#include "bridge/util/QorUtil.h"
#include "bridge/util/SkinXmlDocument.h"

#include <cstdlib>

namespace bridge {
namespace {

constexpr const char* kSizeAttributes[] = {"Ivalue",  "Ivalue0", "Ivalue1", "Ivalue2",
                                           "Ivalue3", "Ivalue4", "Ivalue5", "Bold"};

// Reads the leading number: "12px" gives 12, and an empty or non-numeric text gives 0.
double SizeNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Takes a null item, a missing attribute and a value that is not text alike: each gives "".
std::string ItemText(const ValueMap* item, const char* key) {
    const Value* value = item ? item->find(key) : nullptr;
    const std::string* text = value ? value->text() : nullptr;
    return text ? *text : "";
}

// A text's truth as the platform's strings read it: blanks, a sign and zeros skipped, then
// Y, y, T, t or a digit 1-9.
bool TextIsTrue(const std::string& text) {
    // For example " +007" loses its blank, sign and zeros and is true by the 7; "0" runs out of
    // characters and is false, as is "0.5", which stops at the point.
    std::size_t at = text.find_first_not_of(" \t\n");
    if (at == std::string::npos) return false;
    if (text[at] == '+' || text[at] == '-') ++at;
    while (at < text.size() && text[at] == '0') ++at;
    if (at >= text.size()) return false;
    const char c = text[at];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

void ReadFactors(SkinXmlDocument& doc, const char* element, double* factors[5]) {
    XMLNODE* node = doc.Find({"Root", "Rate", "IOS", element});
    // Without the element the five factors keep their values. With it all five are overwritten,
    // and an attribute that reads as empty sets its factor to 0.
    if (!node) return;
    const char* names[] = {"em0", "em1", "em2", "em3", "em4"};
    for (int i = 0; i < 5; ++i) *factors[i] = SizeNumber(doc.Attr(node, names[i]));
}

}  // namespace

QorSizeSet& QorSizeSet::sharedInstance() {
    static QorSizeSet instance(QorUtil::GetHomePath());
    return instance;
}

QorSizeSet::QorSizeSet(std::string homePath) : homePath_(std::move(homePath)) {
    initXML(false);
    initFontFamilyXML();
}

void QorSizeSet::ReLoad(bool large) {
    initXML(large);
    initFontFamilyXML();
}

void QorSizeSet::initXML(bool large) {
    // Emptied before the load, so a failed load leaves no items from the earlier file, while the
    // factors stay as they were.
    m_IValueDict = ValueMap();
    SkinXmlDocument doc;
    if (!doc.Load(homePath_ + (large ? "syscfg/size_set_big.xml" : "syscfg/size_set.xml"))) return;
    for (XMLNODE* groupNode : doc.ChildElements(doc.Find({"Root", "Nodes"}))) {
        // The group's name is the element's own tag, whereas an item is named by its "name"
        // attribute.
        const std::string group = doc.Name(groupNode);
        if (group.empty()) continue;
        ValueMap items;
        for (XMLNODE* itemNode : doc.ChildElements(groupNode)) {
            const std::string name = doc.Attr(itemNode, "name");
            if (name.empty()) continue;
            ValueMap attributes;
            for (const char* key : kSizeAttributes) {
                const std::string text = doc.Attr(itemNode, key);
                // Empty attributes are left out, so a lookup sees them as absent.
                if (!text.empty()) attributes.set(key, Value(text));
            }
            items.set(name, Value(std::move(attributes)));
        }
        m_IValueDict.set(group, Value(std::move(items)));
    }
    // The order must match the names em0 to em4 in ReadFactors, which fills the targets by
    // position.
    double* font[5] = {&font_em0, &font_em1, &font_em2, &font_em3, &font_em4};
    double* size[5] = {&size_em0, &size_em1, &size_em2, &size_em3, &size_em4};
    double* image[5] = {&imgsize_em0, &imgsize_em1, &imgsize_em2, &imgsize_em3, &imgsize_em4};
    ReadFactors(doc, "Font", font);
    ReadFactors(doc, "Size", size);
    ReadFactors(doc, "ImgSize", image);
}

void QorSizeSet::initFontFamilyXML() {
    m_FontFamilyDict.clear();
    SkinXmlDocument doc;
    if (!doc.Load(homePath_ + "syscfg/fontfamily.xml")) return;
    XMLNODE* root = doc.Find({"Root"});
    for (XMLNODE* node : doc.ChildElements(root)) {
        if (doc.Name(node) != "Node") continue;
        const std::string name = doc.Attr(node, "name");
        const std::string family = doc.Attr(node, "family");
        // When a name occurs twice, the later node wins.
        if (!name.empty() && !family.empty()) m_FontFamilyDict[name] = family;
    }
}

// The pointer returned leads into m_IValueDict, so it must not be kept across initXML or ReLoad.
const ValueMap* QorSizeSet::Item(const std::string& group, const std::string& item) const {
    const Value* groupValue = m_IValueDict.find(group);
    const ValueMap* groupItems = groupValue ? groupValue->map() : nullptr;
    // An unknown group ends the search here, before "Default" is tried.
    if (!groupItems) return nullptr;
    if (const Value* own = groupItems->find(item)) return own->map();
    const Value* fallbackGroup = m_IValueDict.find("Default");
    const ValueMap* fallbackItems = fallbackGroup ? fallbackGroup->map() : nullptr;
    const Value* fallback = fallbackItems ? fallbackItems->find(item) : nullptr;
    return fallback ? fallback->map() : nullptr;
}

// Goes through Item and so accepts the item of "Default"; isFontBold looks at the group's own item
// alone.
bool QorSizeSet::ItemBold(const std::string& group, const std::string& item) const {
    const ValueMap* found = Item(group, item);
    return found && TextIsTrue(ItemText(found, "Bold"));
}

double QorSizeSet::GetFValue(const std::string& group, const std::string& item, double, double, double,
                             double em3) const {
    const ValueMap* found = Item(group, item);
    if (!found) return 0;
    const std::string value = ItemText(found, "Ivalue");
    // With em3 at 1.5, an "Ivalue" of "10" gives 15. An item with no "Ivalue" but an "Ivalue3" of
    // "12" gives 12 whatever the factor is.
    if (!value.empty()) return SizeNumber(value) * em3;
    return SizeNumber(ItemText(found, "Ivalue3"));
}

double QorSizeSet::GetFont(const std::string& group, const std::string& item) const {
    return GetFValue(group, item, font_em0, font_em1, font_em2, font_em3);
}

double QorSizeSet::GetSize(const std::string& group, const std::string& item) const {
    return GetFValue(group, item, size_em0, size_em1, size_em2, size_em3);
}

double QorSizeSet::GetImgSize(const std::string& group, const std::string& item) const {
    return GetFValue(group, item, imgsize_em0, imgsize_em1, imgsize_em2, imgsize_em3);
}

// "Ivalue5" is returned as it stands; no factor is applied.
double QorSizeSet::GetSizeByHeight(const std::string& group, const std::string& item) const {
    const ValueMap* found = Item(group, item);
    return found ? SizeNumber(ItemText(found, "Ivalue5")) : 0;
}

bool QorSizeSet::isFontBold(const std::string& group, const std::string& item) const {
    const Value* groupValue = m_IValueDict.find(group);
    const ValueMap* groupItems = groupValue ? groupValue->map() : nullptr;
    const Value* own = groupItems ? groupItems->find(item) : nullptr;
    // The item may not be a map; ItemText then gets null and the answer is false.
    return own && TextIsTrue(ItemText(own->map(), "Bold"));
}

QorFont QorSizeSet::GetBoldFont(const std::string& group, const std::string& item) const {
    return GetBoldFonttWithSize(group, item, GetFont(group, item));
}

QorFont QorSizeSet::GetBoldFonttWithSize(const std::string& group, const std::string& item, double size) const {
    // The family is left empty, so boldness has to travel in the flag.
    return {"", size, ItemBold(group, item)};
}

QorFont QorSizeSet::FamilyFont(const std::string& group, const std::string& item, double size,
                               const QorFont& fallback) const {
    // Group "Top" and item "Title" give the key "Top_Title", and "Top_Title_Bold" for the bold
    // family.
    const std::string key = group + "_" + item;
    auto family = m_FontFamilyDict.find(key);
    // The plain key must be there even for a bold item; a "_Bold" entry alone is not reached.
    if (family == m_FontFamilyDict.end()) return fallback;
    std::string chosen = family->second;
    const bool bold = ItemBold(group, item);
    if (bold) {
        const auto boldFamily = m_FontFamilyDict.find(key + "_Bold");
        // A bold item without a bold family does not take the plain one: the empty name leads to
        // the fallback, which carries the bold flag.
        chosen = boldFamily == m_FontFamilyDict.end() ? "" : boldFamily->second;
    }
    if (chosen.empty() || !catalog_ || !catalog_->HasFamily(chosen)) return fallback;
    // The flag is false even for a bold item, since the family chosen for it is already the bold
    // one.
    return {chosen, size, false};
}

QorFont QorSizeSet::GetFont2(const std::string& group, const std::string& item) const {
    return FamilyFont(group, item, GetFont(group, item), GetBoldFont(group, item));
}

QorFont QorSizeSet::GetFontWithSize(const std::string& group, const std::string& item, double size) const {
    return FamilyFont(group, item, size, GetBoldFonttWithSize(group, item, size));
}

std::string QorSizeSet::getSizeJsonString() const {
    return ValueJson::write(Value(m_IValueDict), ValueJson::Style::Compact).value_or("");
}

}  // namespace bridge
