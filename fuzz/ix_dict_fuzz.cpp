// Binary IX data as it comes from TC peers and cache files: field dictionaries with their
// mapper, tagged value containers and byte sequences. Any bytes must be read or refused
// without harm; a dictionary that imported must export, and its export must read back to
// the same bytes.
//
//   [selector][bytes]   selector % 4: 0 legacy dictionary, 1 formatted dictionary,
//                       2 binary mapper (format in the next byte), 3 containers
#include "ix/CIXDict.h"
#include "ix/CPolymer.h"
#include "ix/CSequence.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<BYTE> Export(const CIXDict& dict) {
    static std::vector<BYTE> buffer(8u << 20);
    DWORD used = 0;
    if (!dict.ExportToBuf(buffer.data(), static_cast<DWORD>(buffer.size()), 4, &used)) return {};
    return std::vector<BYTE>(buffer.begin(), buffer.begin() + used);
}

void UseDictionary(const CIXDict& dict) {
    IXFieldRef refs[128];
    WORD positions[128];
    IXFieldInfo infos[128] = {};
    for (int i = 0; i < dict.GetStructCount() && i < 64; ++i) {
        const WORD id = dict.GetStructInfoAt(i)->m_wStructID;
        int count = 0;
        if (!dict.GetStructInfoWithMap(id, 128, refs, positions, &count, true)) continue;
        // Positions of a mapped struct come from the peer: only those inside the table are used.
        bool inside = true;
        for (int k = 0; k < count; ++k) inside = inside && positions[k] < 128;
        dict.RemapMappedStructInfo(id, 128, refs, positions, inside ? infos : nullptr, &count);
    }
}

void Dictionary(const BYTE* data, DWORD size, bool legacy) {
    CIXDict dict;
    DWORD used = 0;
    if (!dict.ImportFromBuf(data, size, legacy, &used)) return;
    if (used > size) std::abort();
    UseDictionary(dict);
    const std::vector<BYTE> first = Export(dict);
    if (first.empty()) return;  // tables too large for a 16-bit count
    CIXDict again;
    if (!again.ImportFromBuf(first.data(), static_cast<DWORD>(first.size()), false, &used)) std::abort();
    if (used != first.size()) std::abort();
    const std::vector<BYTE> second = Export(again);
    CIXDict third;
    if (!third.ImportFromBuf(second.data(), static_cast<DWORD>(second.size()), false)) std::abort();
    if (Export(third) != second) std::abort();
}

void Mapper(const BYTE* data, DWORD size) {
    if (size < 1) return;
    CIXDict dict;
    DWORD used = 0;
    if (!dict.ImportMapperAndGetUsed(data + 1, size - 1, data[0], &used)) return;
    if (used > size - 1) std::abort();
    std::vector<BYTE> out(size + 64);
    DWORD written = 0;
    if (!dict.ExportMapperAndGetUsed(out.data(), static_cast<DWORD>(out.size()), data[0], &written)) std::abort();
    if (written != used || std::memcmp(out.data(), data + 1, used) != 0) std::abort();
}

void Walk(CSequence& seq, int depth) {
    char text[64];
    DWORD got = 0;
    for (int steps = 0; steps < 64; ++steps) {
        CSequence sub;
        const BYTE* ptr = nullptr;
        LPCSTR str = nullptr;
        switch (seq.ReadByteBlockPtr(&ptr, &got) ? ptr ? ptr[-1] % 6 : 0 : 6) {
        case 0:
            if (seq.ReadBlock(sub) && depth < 8) Walk(sub, depth + 1);
            break;
        case 1: seq.ReadString(text, sizeof text); break;
        case 2: seq.ReadStringPtr(&str); break;
        case 3: seq.ReadBlockCopy(text, sizeof text, &got); break;
        case 4: seq.ReadBlockPtr(&ptr, &got); break;
        case 5: seq.ReadBytes(text, 3); break;
        default: return;
        }
    }
}

void Containers(const BYTE* data, DWORD size) {
    std::vector<BYTE> buffer(data, data + size);
    buffer.resize(size + 64);
    CPolymer polymer;
    if (polymer.Create(buffer.data(), static_cast<DWORD>(buffer.size()), size)) {
        for (int key = 0; key < 256; ++key) {
            char value[32];
            polymer.GetItem(static_cast<BYTE>(key), value, sizeof value);
        }
        polymer.SetItem(1, "value", 5);
        if (size > 0) polymer.RemoveItem(data[size / 2]);
        CPolymer check;
        if (!check.Create(buffer.data(), static_cast<DWORD>(buffer.size()), polymer.GetDataLen())) std::abort();
    }
    CSequence seq(buffer.data(), size, size);
    Walk(seq, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (4u << 20)) return 0;
    const BYTE* body = data + 1;
    const DWORD length = static_cast<DWORD>(size - 1);
    switch (data[0] % 4) {
    case 0: Dictionary(length ? body : nullptr, length, true); break;
    case 1: Dictionary(length ? body : nullptr, length, false); break;
    case 2: Mapper(body, length); break;
    default: Containers(body, length); break;
    }
    return 0;
}
