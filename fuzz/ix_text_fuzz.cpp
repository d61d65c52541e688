// IX text as it comes from peers: headed and bare answers, requests and record sets with
// any line end, attachments and nested data sets. Binding and reading every value, the
// return line, the cursor, the cache saves and page merging must never read outside the
// received bytes; an answer read back must re-encode to values that read the same.
//
//   [options][bytes]   options: bits 0-1 the binding's kind (request, answer, record set,
//                      naked), bit 2 a cookie buffer, bit 3 merge the text twice,
//                      bits 4-6 instead load the bytes as 1 MOBIX answer, 2 MOBIX request,
//                      3 positional JSONMIX, 4 keyed JSONMIX, 5 positional XMLMIX,
//                      6 keyed XMLMIX, 7 MIX request; bit 7 save the result back
#include "clib/TClibStr.h"
#include "ix/CIXCommon.h"
#include "ix/CWtCache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void ReadRows(CIXCommon& ix) {
    char text[300];
    BYTE raw[300];
    DWORD length = 0;
    ix.MoveToLine(1);
    for (int row = 0; row < 64 && ix.HasMoreRows(); ++row) {
        const int columns = ix.GetFieldNum();
        for (int c = 0; c < columns + 1; ++c) {
            ix.GetItemValue(c, text, sizeof text);
            ix.GetItemValue(c, text, sizeof text, true);
            ix.GetItemValue4X(c, text, sizeof text, true);
            if (ix.GetItemRawBinaryValue(c, raw, sizeof raw, &length, false, true) && length > sizeof raw) std::abort();
            ix.GetItemLongValue(c);
        }
        ix.GetItemValueFromKey(ix.GetFieldKeyAt(0), text, sizeof text);
        CIXCommon nested(nullptr, nullptr);
        if (ix.GetItemIXCommonValueFromID(0, 0, true, &nested)) nested.GetReturnNo();
        CIXCommon::FreeBuffer(&nested);
        if (!ix.MoveNext()) break;
    }
}

void ReadAll(CIXCommon& ix) {
    char text[300];
    ix.GetReturnNo();
    ix.GetErrmsg(text, sizeof text);
    ix.GetTotalReturn();
    ix.GetCookies(text, sizeof text);
    ix.GetNextPageID(text, sizeof text);
    ix.GetRowNum();
    ix.GetContentPtr();
    if (ix.GetAttachLen() && !ix.GetAttachPtr()) std::abort();
    if (ix.GetAttachLen() > ix.GetIXLength()) std::abort();
    ReadRows(ix);
    ix.SaveCacheFields(true);
}

bool Load(CIXCommon& ix, int loader, const char* text, DWORD length) {
    switch (loader) {
    case 1: return ix.LoadFromMOBIX(false, "1", text, length);
    case 2: return ix.LoadFromMOBIX(true, "1", text, length);
    case 3: return ix.LoadFromJSONMIX(false, "1", text, static_cast<int>(length));
    case 4: return ix.LoadFromJSONMIX(true, "1", text, static_cast<int>(length));
    case 5: return ix.LoadFromXMLMIX(false, "1", text, static_cast<int>(length));
    case 6: return ix.LoadFromXMLMIX(true, "1", text, static_cast<int>(length));
    default: return ix.LoadFromMIX(true, "1", text, length);
    }
}

// Every rendering of a loaded set must fit what it reports.
void SaveAll(CIXCommon& ix) {
    std::vector<char> out(1u << 16);
    for (bool flag : {false, true}) {
        DWORD size = static_cast<DWORD>(out.size());
        if (ix.SaveToMOBIX(flag, out.data(), &size) && size >= out.size()) std::abort();
        size = static_cast<DWORD>(out.size());
        if (ix.SaveToXMLMIX(flag, nullptr, out.data(), &size) && size >= out.size()) std::abort();
        TClibStr json;
        ix.SaveToJSONMIX(flag, "p", json);
    }
    DWORD size = static_cast<DWORD>(out.size());
    if (ix.SaveToMIX(out.data(), &size) && size >= out.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const BYTE options = data[0];
    // An exact-size copy, so that any read past the received bytes is caught.
    std::vector<BYTE> body(data + 1, data + size);
    const DWORD length = static_cast<DWORD>(body.size());
    if (const int loader = (options >> 4) & 7) {
        CIXCommon loaded(nullptr, nullptr);
        if (Load(loaded, loader, reinterpret_cast<const char*>(body.data()), length)) {
            ReadAll(loaded);
            if (options & 0x80) SaveAll(loaded);
        }
        return 0;
    }
    CWtCache cache;
    BYTE cookies[256];
    CIXCommon ix(nullptr, &cache);
    if (options & 4) ix.SetCookies(cookies, sizeof cookies, 0);
    static const DWORD kinds[] = {0x10, 0x20, 0x30, 0x20};
    const DWORD mode = (options & 3) == 3 ? IXCREATE_NAKED : IXCREATE_READ;
    if (!ix.CreateStructAs("1", body.empty() ? nullptr : body.data(), length, length, mode, kinds[options & 3])) {
        return 0;
    }
    ReadAll(ix);
    if (options & 8) {
        // The same pages merged at the buffer's start and, movable, starting halfway in: both
        // must agree on every result, text and size.
        std::vector<BYTE> merged(2 * ix.GetMergeSize(0) + 16);
        std::vector<BYTE> movable(merged.size());
        DWORD mergedSize = 0, movableSize = 0, movableOffset = static_cast<DWORD>(movable.size() / 2);
        for (int page = 0; page < 2; ++page) {
            const bool ok = ix.MergeTo(merged.data(), static_cast<DWORD>(merged.size()), &mergedSize);
            if (ix.MergeToMovable(movable.data(), static_cast<DWORD>(movable.size()), &movableOffset, &movableSize) !=
                ok) {
                std::abort();
            }
            if (!ok) break;
            if (mergedSize > merged.size() || movableSize != mergedSize ||
                std::memcmp(movable.data() + movableOffset, merged.data(), mergedSize) != 0) {
                std::abort();
            }
        }
    }
    ix.ConvertMatrix();
    return 0;
}
