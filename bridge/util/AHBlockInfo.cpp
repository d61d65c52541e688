/*
 * Reads the share pairs into a vector when constructed and answers both lookups by scanning it
 * from the front. The lookups differ only in the column they compare and the two they return. If a
 * code occurs in several pairs, the first in file order wins.
 */
#include "bridge/util/AHBlockInfo.h"

#include "bridge/util/QorUtil.h"
#include "bridge/util/SkinXmlDocument.h"

namespace bridge {

AHBlockInfo& AHBlockInfo::sharedInstance() {
    static AHBlockInfo instance(QorUtil::GetHomePath());
    return instance;
}

AHBlockInfo::AHBlockInfo(std::string homePath) : homePath_(std::move(homePath)) { initXML(); }

// Clearing first makes a repeated call replace the pairs instead of doubling them. It also means
// that a file that fails to load leaves the list empty.
void AHBlockInfo::initXML() {
    ahInfo_.clear();
    SkinXmlDocument doc;
    if (!doc.Load(homePath_ + "config/ahblock.xml")) return;
    XMLNODE* root = doc.Find({"profileOfsystem", "Classification"});
    for (XMLNODE* item : doc.ChildElements(root)) {
        if (doc.Name(item) != "ITEM") continue;
        Pair pair{doc.Attr(item, "HKcode"), doc.Attr(item, "HKsetcode"), doc.Attr(item, "ABcode"),
                  doc.Attr(item, "ABsetcode")};
        if (pair[0].empty() || pair[1].empty() || pair[2].empty() || pair[3].empty()) continue;
        ahInfo_.push_back(std::move(pair));
    }
}

std::optional<std::array<std::string, 2>> AHBlockInfo::GetHStock(const std::string& code, std::uint64_t) const {
    for (const Pair& pair : ahInfo_) {
        if (pair[2] == code) return std::array<std::string, 2>{pair[0], pair[1]};
    }
    return std::nullopt;
}

std::optional<std::array<std::string, 2>> AHBlockInfo::GetABStock(const std::string& code, std::uint64_t) const {
    for (const Pair& pair : ahInfo_) {
        if (pair[0] == code) return std::array<std::string, 2>{pair[2], pair[3]};
    }
    return std::nullopt;
}

}  // namespace bridge
