// XML files of the IX module: any text read by the small XML reader, and as a dictionary or
// mapper file. Every lookup on what was read stays inside it; a dictionary that imported
// must write out as XML that imports again with the same fields and structs (captions may
// differ: the writer escapes what the reader takes literally).
//
//   [selector][text]   selector % 3: 0 reader walk, 1 dictionary XML, 2 mapper XML
#include "ix/CIXDict.h"
#include "ix/CTinyXML.h"
#include "testsupport/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Walk(const CTinyXML& xml, const TINYNODE* node, int depth) {
    for (; node; node = xml.GetNextSibling(node)) {
        if (std::strlen(node->lpszName) != static_cast<size_t>(node->nNameLen)) std::abort();
        for (const TINYATTRIB* a = xml.GetFirstAttrib(node); a; a = xml.GetNextAttrib(a)) {
            if (xml.GetAttrib(node, a->lpszName) == nullptr) std::abort();
        }
        xml.GetNodeText(node);
        if (node->nKind != TINYXML_TEXT && xml.FindChild(node->pParent, node->lpszName) == nullptr && node->pParent)
            std::abort();
        if (depth < 64) Walk(xml, xml.GetFirstChild(node), depth + 1);
    }
}

std::vector<BYTE> Binary(const CIXDict& dict) {
    static std::vector<BYTE> buffer(4u << 20);
    DWORD used = 0;
    if (!dict.ExportToBuf(buffer.data(), static_cast<DWORD>(buffer.size()), 4, &used)) return {};
    return std::vector<BYTE>(buffer.begin(), buffer.begin() + used);
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const platform::test::TempDir folder("ixxml-fuzz");
    static const std::string input = (folder.path() / "input.xml").string();
    static const std::string output = (folder.path() / "output.xml").string();
    if (size < 1 || size > (1u << 20)) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        CTinyXML xml;
        if (!xml.LoadBuffer(text.data(), static_cast<int>(text.size()))) return 0;
        Walk(xml, xml.GetFirstChild(nullptr), 0);
        xml.FindNode(text.substr(0, 64).c_str());
        return 0;
    }
    case 1: {
        if (!WriteFile(input, text)) return 0;
        CIXDict dict;
        if (!dict.ImportFromXML(input.c_str())) return 0;
        Binary(dict);
        if (!dict.ExportToXML(output.c_str())) std::abort();
        CIXDict back;
        if (!back.ImportFromXML(output.c_str())) std::abort();
        if (back.GetFieldCount() != dict.GetFieldCount() || back.GetStructCount() != dict.GetStructCount())
            std::abort();
        for (int i = 0; i < dict.GetStructCount(); ++i) {
            const IXStructInfo* a = dict.GetStructInfoAt(i);
            const IXStructInfo* b = back.GetStructInfoAt(i);
            if (a->m_wStructID != b->m_wStructID || a->m_wFieldNum != b->m_wFieldNum) std::abort();
        }
        return 0;
    }
    default: {
        if (!WriteFile(input, text)) return 0;
        CIXDict dict;
        const IXFieldInfo fields[] = {
            {1, 10, 2, 8, "a", 0, 0, 0, 0, 0}, {3, 10, 2, 8, "b", 0, 0, 0, 0, 0}, {5, 10, 2, 8, "c", 1, 0, 1001, 0, 0}};
        const WORD ids[] = {1, 3};
        dict.RegisterFieldInfos(fields, 3, false);
        dict.RegisterStruct(1001, ids, 2, false);
        if (!dict.LoadMapperFromFile(input.c_str(), true)) return 0;
        IXFieldRef refs[128];
        WORD positions[128];
        IXFieldInfo infos[128] = {};
        int count = 0;
        for (WORD id : {WORD{1001}, WORD{1003}}) {
            if (dict.GetStructInfoWithMap(id, 128, refs, positions, &count, true))
                dict.RemapMappedStructInfo(id, 128, refs, positions, infos, &count);
        }
        std::vector<BYTE> mapper(1u << 20);
        DWORD used = 0;
        if (!dict.ExportMapperAndGetUsed(mapper.data(), static_cast<DWORD>(mapper.size()), 4, &used)) return 0;
        CIXDict back;
        if (!back.ImportMapperAndGetUsed(mapper.data(), used, 4, nullptr)) std::abort();
        return 0;
    }
    }
}
