// JSON texts as they come from servers, web pages and configuration files: any bytes must
// parse or fail cleanly with a place, and a tree that parsed must write out as text that
// parses again. The first byte picks the source and target code pages, and for a few
// values the XML bridges instead.
#include "docs/CJson.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSources[] = {936, 65001, 1200, 1201, 0};
constexpr int kTargets[] = {936, 65001, 950, 54936};

std::string Render(CJsonVariant* h, BOOL bCompact) {
    TClibStr s;
    if (!CJsonVariant::Render(h, bCompact, s)) std::abort();
    return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

std::string Reparsed(const std::string& text, int nCodePage) {
    CJson doc;
    if (!doc.Parse(text.data(), static_cast<int>(text.size()), nCodePage, nCodePage)) std::abort();
    return Render(doc.GetRoot(), TRUE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] >= 250) {
        TClibStr out;
        if (data[0] & 1)
            CJson::JsonToXml(text.c_str(), out);
        else
            CJson::XmlToJson(text.c_str(), out);
        return 0;
    }
    int nSource = kSources[data[0] % 5];
    int nTarget = kTargets[(data[0] / 5) % 4];
    CJson doc;
    if (!doc.Parse(text.data(), static_cast<int>(text.size()), nSource, nTarget)) {
        if (!doc.GetParseError().bFailed || doc.GetRoot()) std::abort();
        return 0;
    }
    // Rendered text needs no conversion to be read back (950 text is kept as GBK bytes).
    int nText = nTarget == 950 ? 936 : nTarget;
    // Spaces at the ends of strings in arrays and of keys go on the first reading; after
    // that, writing and reading change nothing.
    std::string first = Render(doc.GetRoot(), data[0] & 1);
    std::string second = Reparsed(first, nText);
    if (Reparsed(second, nText) != second) std::abort();

    int nNeed = 0;
    if (!doc.SaveToBuffer(TRUE, nullptr, 0, &nNeed, 65001, nText) || nNeed <= 0) std::abort();
    std::string utf8(static_cast<size_t>(nNeed), '\0');
    int nLength = 0;
    doc.SaveToBuffer(TRUE, utf8.data(), nNeed, &nLength, 65001, nText);

    CJsonVariant* pRoot = doc.GetRoot();
    CJsonVariant* pFirst = CJsonVariant::GetItem(pRoot, 0);
    CJsonVariant::ToText(pFirst);
    CJsonVariant::AsDouble(pFirst);
    CJsonVariant* pCopy = CJsonVariant::Clone(pRoot);
    if (Render(pCopy, TRUE) != Render(pRoot, TRUE)) std::abort();
    CJsonVariant::Release(pCopy);
    CJsonVariant::Release(pFirst);
    return 0;
}
