// XML documents as they come from files and servers: any bytes must parse or fail cleanly,
// and a document that parsed must write out as text that parses again. The first byte picks
// the target code page and, for a few values, the INI or JSON import instead.
#include "docs/CXML.h"
#include "docs/CXMLItemRef.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int TargetCodePage(uint8_t selector) {
    switch (selector % 5) {
    case 0: return XMLCP_GBK;
    case 1: return XMLCP_UTF8;
    case 2: return 0;
    case 3: return XMLCP_BIG5;
    default: return CP_UTF16LE;
    }
}

std::string Render(CXML& doc, int tc, int oc) {
    int need = 0;
    if (!doc.SaveToBuffer(nullptr, 0, &need, tc, oc) || need <= 0) return std::string();
    std::string out(static_cast<size_t>(need), '\0');
    int n = 0;
    if (!doc.SaveToBuffer(out.data(), need, &n, tc, oc)) return std::string();
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    int length = static_cast<int>(size - 1);
    CXML doc;
    if (data[0] >= 250) {
        XMLNODE* root = doc.GetRootNode();
        if (data[0] & 1)
            doc.ImportJson(root, text, length);
        else
            doc.ImportIni(root, text, length, XMLCP_GBK);
        Render(doc, XMLCP_GBK, XMLCP_GBK);
        return 0;
    }
    if (!doc.ParseBuffer(text, length, TargetCodePage(data[0]))) return 0;
    int tc = doc.GetTextCodePage();
    int oc = tc == XMLCP_UTF8 ? XMLCP_UTF8 : XMLCP_GBK;
    std::string written = Render(doc, tc, oc);
    CXML again;
    if (written.empty() || !again.ParseBuffer(written.data(), static_cast<int>(written.size()), tc)) std::abort();
    // Text may lose white space at its ends on the first round (the reader trims it);
    // after that, reading and writing change nothing.
    std::string second = Render(again, tc, oc);
    CXML third;
    if (!third.ParseBuffer(second.data(), static_cast<int>(second.size()), tc)) std::abort();
    if (Render(third, tc, oc) != second) std::abort();

    char digest[33];
    doc.GetNodeDigest("//", digest, sizeof(digest), TRUE);
    CXMLItemRef item(&doc);
    item.GetXmlText();
    return 0;
}
