// Lifetime, writing requests and reading answers; values are in IXCommonValues.cpp and the
// class conversions in IXCommonConvert.cpp.
#include "bridge/util/IXCommon.h"

#include "bridge/util/BridgeText.h"
#include "ix/CIXCommon.h"
#include "ix/IXRecords.h"

#include <cstring>

namespace bridge {

namespace {

// Room for the error message, next-page id or cookies, terminating zero included; ReturnText keeps
// it on the stack.
constexpr std::size_t kReturnTextSize = 2048;

bool InBufferLimits(std::uint64_t size) { return size >= 1 && size <= IXCommon::kMaxBufSize; }

}  // namespace

// The methods work through m_pIXCommon; m_owned only decides who deletes the data set. The two
// must name the same object here.
IXCommon::IXCommon(CWtCache* cache) : m_owned(std::make_unique<CIXCommon>(nullptr, cache)) {
    m_pIXCommon = m_owned.get();
}

IXCommon::IXCommon() : IXCommon(static_cast<CWtCache*>(nullptr)) {}

// m_owned stays empty, so the destructor leaves the caller's data set alone, and m_brefflag makes
// Reset do the same. A null pointer is accepted: the methods then answer false, nothing or -1.
IXCommon::IXCommon(CIXCommon* ixComm) : m_pIXCommon(ixComm), m_brefflag(true) {}

IXCommon::IXCommon(TradeCacheSource& bridge, std::int32_t sessionType)
    : IXCommon(bridge.GetTPJYCData(sessionType, 0)) {}

IXCommon::IXCommon(TradeCacheSource& bridge, const std::string& sessionName)
    : IXCommon(bridge.GetTPJYCData2(sessionName, 0)) {}

IXCommon::~IXCommon() {
    // The data set goes before the buffers it may point into.
    m_owned.reset();
}

// Resets the data set while its write buffer still exists, then frees the buffer. m_readText is
// kept until the next read replaces it.
void IXCommon::Reset() {
    if (m_pIXCommon && !m_brefflag) m_pIXCommon->Reset();
    m_pBuf.clear();
    m_pBuf.shrink_to_fit();
    m_BufSize = 0;
}

bool IXCommon::WriteInit(std::string_view structName, std::uint64_t maxBufSize) {
    // Runs before the checks, so a refused size still discards the previous request.
    Reset();
    if (!InBufferLimits(maxBufSize)) return false;
    if (!m_pIXCommon) return false;
    // The data set is given the address of this storage, so the vector must not be resized or
    // reassigned while the request is in use.
    m_pBuf.assign(static_cast<std::size_t>(maxBufSize), 0);
    m_BufSize = maxBufSize;
    const std::string name(structName);
    m_pIXCommon->CreateStructToNodeWrite(name.c_str(), m_pBuf.data(), static_cast<DWORD>(maxBufSize));
    // 0x902 is 0x800, 0x100 and 0x002 together, with bit 1 taken away; the next call adds 0x200
    // and removes nothing. GetPkgOpt masks to bits 8-15, so 0x002 does not show there.
    m_pIXCommon->ModifyPkgOpt(0x902, 1);
    m_pIXCommon->ModifyPkgOpt(0x200, 0);
    m_pIXCommon->InitBuffer();
    return true;
}

bool IXCommon::AddEOL() {
    if (!m_pIXCommon) return false;
    // Must come before the row is ended, or the cache and cookie fields would miss the row they
    // belong to. Only the result of ending the row is reported.
    m_pIXCommon->SetCacheAndCookiesItems();
    return m_pIXCommon->AddEOL();
}

bool IXCommon::SetEOR() { return m_pIXCommon && m_pIXCommon->SetEOR(); }

bool IXCommon::ModifyPkgOpt(std::uint64_t addItem, std::uint64_t delItem) {
    return m_pIXCommon &&
        m_pIXCommon->ModifyPkgOpt(static_cast<DWORD>(addItem & 0xFFFFFFFFu), static_cast<DWORD>(delItem & 0xFFFFFFFFu));
}

// The masked value lies in 0-0xFF00, so -1 cannot be mistaken for a set of options.
std::int64_t IXCommon::GetPkgOpt() const { return m_pIXCommon ? std::int64_t{m_pIXCommon->GetPkgOpt() & 0xFF00} : -1; }

bool IXCommon::ReadInitIXStr(std::string_view structName, std::string_view ixStr) {
    Reset();
    if (!m_pIXCommon || ixStr.empty()) return false;
    // The data set reads in place; the copy keeps the bytes alive whatever the caller does
    // with its text.
    m_readText.assign(ixStr);
    const std::string name(structName);
    if (!m_pIXCommon->CreateStructToNodeRead(name.c_str(), reinterpret_cast<const BYTE*>(m_readText.data()),
                                             static_cast<DWORD>(m_readText.size()))) {
        return false;
    }
    // Reached only after a successful read, so a text that fails to read saves nothing to the
    // cache.
    m_pIXCommon->SaveCache();
    return true;
}

bool IXCommon::ReadInitHttp5XStr(std::string_view structName, std::string_view mobixStr) {
    Reset();
    if (!m_pIXCommon || structName.empty() || mobixStr.empty()) return false;
    std::optional<std::string> bytes = EncodedText::gb18030(mobixStr);
    if (!bytes || bytes->empty()) return false;
    m_readText = std::move(*bytes);
    const std::string name(structName);
    if (!m_pIXCommon->LoadFromMOBIX(false, name.c_str(), m_readText.c_str(), static_cast<DWORD>(m_readText.size()))) {
        return false;
    }
    // False can also mean that the load worked but row 1 could not be reached; the return number
    // and message may still be read then.
    return m_pIXCommon->MoveToLine(1);
}

// GetJsonStrFromIXCommon writes columns and rows only for 0, so the -1 of a missing data set
// counts as a failure there.
int IXCommon::GetReturnNo() const { return m_pIXCommon ? m_pIXCommon->GetReturnNo() : -1; }

int IXCommon::GetTotalReturn() const { return m_pIXCommon ? m_pIXCommon->GetTotalReturn() : -1; }

int IXCommon::GetFieldNum() const { return m_pIXCommon ? int{m_pIXCommon->GetFieldNum()} : -1; }

int IXCommon::GetFieldIDAt(int index) const { return m_pIXCommon ? int{m_pIXCommon->GetFieldIDAt(index)} : -1; }

std::optional<std::string> IXCommon::GetFieldKeyAt(int index, StringEncoding encoding) const {
    if (!m_pIXCommon) return std::nullopt;
    const char* key = m_pIXCommon->GetFieldKeyAt(index);
    if (!key) return std::nullopt;
    return EncodedText::decode(key, encoding);
}

// Turns one field record into a map. The record comes as an untyped pointer and must be an
// IXFieldInfo. When the name does not decode, keepUndecodedName chooses between an empty
// "FieldName" (lookup by index) and no such member at all (lookup by id).
Value IXCommon::FieldInfo(const void* record, StringEncoding encoding, bool keepUndecodedName) const {
    const auto* info = static_cast<const IXFieldInfo*>(record);
    ValueMap fields;
    fields.set("FieldID", Value(unsigned{info->m_wFieldID}));
    fields.set("DataType", Value(unsigned{info->m_cType}));
    fields.set("DispFlag", Value(unsigned{info->m_cAlign}));
    fields.set("ExpType", Value(unsigned{info->m_wWidth}));
    std::optional<std::string> name = EncodedText::decode(IXFieldDesc(*info), encoding);
    if (name) {
        fields.set("FieldName", Value(std::move(*name)));
    } else if (keepUndecodedName) {
        fields.set("FieldName", Value(""));
    }
    fields.set("Showflag", Value(unsigned{info->m_cHidden}));
    fields.set("Cacheflag", Value(unsigned{info->m_cCache}));
    fields.set("StructID", Value(unsigned{info->m_wStructID}));
    return Value(std::move(fields));
}

Value IXCommon::GetFieldInfoAt(int index, StringEncoding encoding) const {
    if (!m_pIXCommon) return {};
    const IXFieldInfo* info = m_pIXCommon->GetFieldInfoAt(index);
    return info ? FieldInfo(info, encoding, true) : Value();
}

Value IXCommon::GetFieldInfoByID(std::uint64_t fieldID, StringEncoding encoding) const {
    if (!m_pIXCommon) return {};
    // Only the low 16 bits select the field: 65586 finds the same one as 50.
    const IXFieldInfo* info = m_pIXCommon->GetFieldInfoByID(static_cast<WORD>(fieldID));
    return info ? FieldInfo(info, encoding, false) : Value();
}

// Fetches one of three texts, 0 for the error message, 1 for the next-page id and otherwise the
// cookies. An empty text, before or after decoding, becomes nothing, so callers need not test for
// "".
std::optional<std::string> IXCommon::ReturnText(int which, StringEncoding encoding) const {
    if (!m_pIXCommon) return std::nullopt;
    char text[kReturnTextSize] = {};
    if (which == 0) {
        m_pIXCommon->GetErrmsg(text, sizeof text);
    } else if (which == 1) {
        m_pIXCommon->GetNextPageID(text, sizeof text);
    } else {
        m_pIXCommon->GetCookies(text, sizeof text);
    }
    // strnlen bounds the scan should the text fill the buffer without a terminating zero.
    std::string_view bytes(text, strnlen(text, sizeof text));
    // "Refused|17" gives "Refused"; without a bar the whole text stays, and a message starting
    // with one ends up as nothing.
    if (which == 0) bytes = bytes.substr(0, bytes.find('|'));
    if (bytes.empty()) return std::nullopt;
    std::optional<std::string> decoded = EncodedText::decode(bytes, encoding);
    if (decoded && decoded->empty()) return std::nullopt;
    return decoded;
}

std::optional<std::string> IXCommon::GetErrInfo(StringEncoding encoding) const { return ReturnText(0, encoding); }

std::optional<std::string> IXCommon::GetNextPageID(StringEncoding encoding) const { return ReturnText(1, encoding); }

std::optional<std::string> IXCommon::GetCookies(StringEncoding encoding) const { return ReturnText(2, encoding); }

bool IXCommon::MoveToLine(int line) { return m_pIXCommon && m_pIXCommon->MoveToLine(line); }

bool IXCommon::MoveNext() { return m_pIXCommon && m_pIXCommon->MoveNext(); }

bool IXCommon::HasRow() const { return m_pIXCommon && m_pIXCommon->HasMoreRows(); }

int IXCommon::GetStructID() const {
    if (!m_pIXCommon) return -1;
    // Takes the number the struct name begins with and keeps its low 16 bits: "1100" gives 1100,
    // "70001" gives 4465, and a name without leading digits gives 0.
    return static_cast<std::uint16_t>(BridgeText::leadingInt32(m_pIXCommon->GetStructName()));
}

std::optional<std::string> IXCommon::GetStructStrID(StringEncoding encoding) const {
    if (!m_pIXCommon) return std::nullopt;
    const char* name = m_pIXCommon->GetStructName();
    if (!name || !*name) return std::nullopt;
    return EncodedText::decode(name, encoding);
}

std::optional<std::string> IXCommon::GetIXStr(StringEncoding encoding) const {
    // An empty buffer means no request was begun through this wrapper, even if a borrowed data set
    // holds one of its own.
    if (!m_pIXCommon || m_pBuf.empty()) return std::nullopt;
    const DWORD size = m_pIXCommon->GetIXSize();
    // The length must stay strictly below the buffer size: a buffer of 8192 bytes yields at most
    // 8191. A length of 0 is refused by the limits check.
    if (!InBufferLimits(size) || size >= m_BufSize) return std::nullopt;
    // The text runs up to the data set's used length; its terminating zero comes with it.
    return EncodedText::decode(std::string_view(reinterpret_cast<const char*>(m_pBuf.data()), size), encoding);
}

}  // namespace bridge
