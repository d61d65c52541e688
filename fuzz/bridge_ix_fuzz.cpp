// Texts the IX wrapper reads as they come from peers and web pages: IX answers, MOBIX
// answers, JSON objects turned into requests and IX texts rendered as JSONMIX. Every reader,
// value getter (the packed field's lookup included) and rendering must stay inside the
// bytes it was given; JSON the bridge writes must read back as the value it wrote.
//
//   [options][bytes]   options: bits 0-1 pick 0 IX answer, 1 MOBIX answer, 2 JSON request,
//                      3 JSONMIX of IX text; bit 2 reads values as GB18030 instead of UTF-8
#include "bridge/ValueJson.h"
#include "bridge/util/IXCommon.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using bridge::IXCommon;
using bridge::StringEncoding;
using bridge::Value;

// Equal as JSON: numbers by value, since an integral double is written as an integer.
bool SameJson(const Value& a, const Value& b) {
    const bool aNumber = a.type() == Value::Type::Int || a.type() == Value::Type::Double;
    const bool bNumber = b.type() == Value::Type::Int || b.type() == Value::Type::Double;
    if (aNumber && bNumber) {
        if (a.integer() && b.integer()) return *a.integer() == *b.integer();
        const double x = a.integer() ? static_cast<double>(*a.integer()) : *a.real();
        const double y = b.integer() ? static_cast<double>(*b.integer()) : *b.real();
        return x == y;
    }
    if (a.type() != b.type()) return false;
    if (const auto* items = a.array()) {
        const auto& others = *b.array();
        if (items->size() != others.size()) return false;
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (!SameJson((*items)[i], others[i])) return false;
        }
        return true;
    }
    if (const auto* members = a.map()) {
        const auto& others = *b.map();
        if (members->size() != others.size()) return false;
        auto other = others.begin();
        for (const auto& [key, member] : *members) {
            if (key != other->first || !SameJson(member, other->second)) return false;
            ++other;
        }
        return true;
    }
    return a == b;
}

void ReadValues(IXCommon& ix, StringEncoding encoding) {
    ix.GetReturnNo();
    ix.GetTotalReturn();
    ix.GetErrInfo(encoding);
    ix.GetNextPageID(encoding);
    ix.GetCookies(encoding);
    ix.GetStructID();
    ix.GetStructStrID(encoding);
    const int fields = ix.GetFieldNum();
    if (ix.MoveToFirst()) {
        for (int row = 0; row < 32 && ix.HasRow(); ++row) {
            for (int c = 0; c <= fields && c < 64; ++c) {
                const int id = ix.GetFieldIDAt(c);
                ix.GetFieldInfoAt(c, encoding);
                ix.GetFieldInfoByID(static_cast<std::uint64_t>(id), encoding);
                if (auto key = ix.GetFieldKeyAt(c, encoding)) ix.GetItemValue_AsGBK(*key, false, encoding, 64);
                ix.GetItemValue2(static_cast<std::uint64_t>(id), false, encoding, 17);
                ix.GetItemValue2_st(static_cast<std::uint64_t>(id), true, encoding);
                ix.GetItemValue3_st(c, false, encoding);
                ix.GetItemValue3_AsGBK(c, true, encoding, 1);
            }
            // Ids a packed field may name, found or not.
            for (std::uint64_t id : {1u, 7u, 17u, 50u, 120u}) ix.GetItemValue2(id, false, encoding, 9);
            if (!ix.MoveNext()) break;
        }
    }
    IXCommon::GetJsonStrFromIXCommon(&ix, encoding);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    const uint8_t options = data[0];
    // An exact-size copy, so that any read past the given bytes is caught.
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const StringEncoding encoding = (options & 4) ? StringEncoding::GB18030 : StringEncoding::UTF8;
    switch (options & 3) {
    case 0: {
        IXCommon ix;
        if (ix.ReadInitIXStr("0", body)) ReadValues(ix, encoding);
        IXCommon::GetJsonStr(body);
        break;
    }
    case 1: {
        IXCommon ix;
        if (ix.ReadInitHttp5XStr("0", body)) ReadValues(ix, encoding);
        break;
    }
    case 2: {
        if (auto value = bridge::ValueJson::parse(body)) {
            for (auto style : {bridge::ValueJson::Style::Compact, bridge::ValueJson::Style::Pretty}) {
                const auto text = bridge::ValueJson::write(*value, style);
                if (!text) std::abort();
                const auto again = bridge::ValueJson::parse(*text);
                if (!again || !SameJson(*again, *value)) std::abort();
            }
        }
        if (auto ix = IXCommon::GetIXFromJsonStr("S", body)) {
            IXCommon reader;
            if (reader.ReadInitIXStr("S", *ix)) ReadValues(reader, encoding);
        }
        break;
    }
    default: {
        IXCommon::GetJsonMIXStr(body);
        IXCommon ix;
        if (ix.WriteInit("0", 4096)) {
            ix.SetItemValue_AsGBK("k", body.substr(0, 512), false);
            ix.SetItemValue2(50, body.substr(0, 512), false);
            ix.AddEOL();
            ix.SetEOR();
            ix.GetMobIXStr();
        }
        break;
    }
    }
    return 0;
}
