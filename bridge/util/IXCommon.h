#pragma once
// The application layer's handle on one IX data set of the portable core (CIXCommon): a
// request being written or an answer being read. Field names, values and whole renderings go
// in and out as UTF-8 texts; where bytes of the data set become text the caller names the
// encoding. Class methods convert between IX text, MOBIX, JSONMIX and the JSON array form
// of an answer, and build an IX request from a JSON object.
//
// Every buffer size a caller gives (a write buffer, a value's room) must lie in 1-65535;
// outside it the call answers false or nothing. No call throws: a missing data set, a bad
// size, an empty value or bytes that do not decode give false, nothing or -1.
//
// Ownership: an owned data set is deleted with the wrapper; a borrowed one (the pointer
// constructor) is neither reset nor deleted. The wrapper keeps its own copy of an answer
// text it reads, so a borrowed data set that read an answer through the wrapper must not be
// read after the wrapper is gone. One thread at a time (the main thread in this system).

#include "bridge/StringEncoding.h"
#include "bridge/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIXCommon;
class CWtCache;

namespace bridge {

// The bridge's lookups of a trade session's field-value cache (none: no cache).
class TradeCacheSource {
public:
    virtual ~TradeCacheSource() = default;
    virtual CWtCache* GetTPJYCData(std::int32_t sessionType, std::uint64_t dataType) = 0;
    virtual CWtCache* GetTPJYCData2(const std::string& sessionName, std::uint64_t dataType) = 0;
};

class IXCommon {
public:
    static constexpr std::uint64_t kMaxBufSize = 65535;
    // The packed field: several "id=value" items joined by ",", with "=", "," and "#"
    // inside values written "#3D", "#2C" and "#23".
    static constexpr std::uint16_t kPackedFieldID = 50;

    // An owned data set with no dictionary and no cache.
    IXCommon();
    // The caller's data set, borrowed.
    explicit IXCommon(CIXCommon* ixComm);
    // An owned data set with the cache the bridge keeps for the trade session.
    IXCommon(TradeCacheSource& bridge, std::int32_t sessionType);
    IXCommon(TradeCacheSource& bridge, const std::string& sessionName);
    ~IXCommon();
    IXCommon(const IXCommon&) = delete;
    IXCommon& operator=(const IXCommon&) = delete;

    // Frees the write buffer and resets an owned data set.
    void Reset();

    // ---- Writing a request -----------------------------------------------------------------
    // Resets, then starts a request of the struct in a fresh zeroed buffer of the size with
    // the package options 0x100, 0x200 and 0x800. False for a size outside 1-65535 or no
    // data set; true even when the data set refused the struct (it then refuses the writes).
    bool WriteInit(std::string_view structName, std::uint64_t maxBufSize);
    // Sets a field of the current row; nothing as value answers false.
    bool SetItemValue(std::string_view name, std::optional<std::string_view> value, bool secure);
    bool SetItemValue2(std::uint64_t fieldID, std::optional<std::string_view> value, bool secure);
    // The same with every "|" of the value's GBK form written as "\s".
    bool SetItemValue_AsGBK(std::string_view name, std::optional<std::string_view> value, bool secure);
    bool SetItemValue2_AsGBK(std::uint64_t fieldID, std::optional<std::string_view> value, bool secure);
    // Gives the row its cache and cookie fields, then ends it.
    bool AddEOL();
    bool SetEOR();
    bool ModifyPkgOpt(std::uint64_t addItem, std::uint64_t delItem);
    // The package-option byte in bits 8-15; -1 without a data set.
    std::int64_t GetPkgOpt() const;

    // ---- Reading an answer -----------------------------------------------------------------
    // Reads an IX answer of the struct and saves its cache fields; false without a data set,
    // for an empty text or when the text does not read.
    bool ReadInitIXStr(std::string_view structName, std::string_view ixStr);
    // Loads a MOBIX answer (UTF-8 here, GB18030 for the data set) and moves to row 1.
    bool ReadInitHttp5XStr(std::string_view structName, std::string_view mobixStr);

    int GetReturnNo() const;
    int GetTotalReturn() const;
    int GetFieldNum() const;
    int GetFieldIDAt(int index) const;
    std::optional<std::string> GetFieldKeyAt(int index, StringEncoding encoding) const;
    // The field's definition ("FieldID", "DataType", "DispFlag", "ExpType", "FieldName",
    // "Showflag", "Cacheflag", "StructID"); null when there is none.
    Value GetFieldInfoAt(int index, StringEncoding encoding) const;
    Value GetFieldInfoByID(std::uint64_t fieldID, StringEncoding encoding) const;
    // The error message cut before its first "|"; nothing when empty.
    std::optional<std::string> GetErrInfo(StringEncoding encoding) const;
    std::optional<std::string> GetNextPageID(StringEncoding encoding) const;
    std::optional<std::string> GetCookies(StringEncoding encoding) const;
    bool MoveToLine(int line);
    bool MoveToFirst() { return MoveToLine(1); }
    bool MoveNext();
    // True while the cursor stands on a row that is present.
    bool HasRow() const;
    int GetStructID() const;
    std::optional<std::string> GetStructStrID(StringEncoding encoding) const;
    // The request text begun with WriteInit, with its terminating zero character; nothing
    // without a write buffer or when it does not fit it.
    std::optional<std::string> GetIXStr(StringEncoding encoding) const;
    // The request in the mobile rendering.
    std::optional<std::string> GetMobIXStr() const;

    // ---- Values of the current row ---------------------------------------------------------
    // By name, by field id (the packed field first) and by column; nothing for an empty
    // value, a room outside 1-65535 or bytes that do not decode.
    std::optional<std::string> GetItemValue(std::string_view name, bool secure, StringEncoding encoding,
                                            std::uint64_t maxRetSize) const;
    std::optional<std::string> GetItemValue2(std::uint64_t fieldID, bool secure, StringEncoding encoding,
                                             std::uint64_t maxRetSize) const;
    std::optional<std::string> GetItemValue3(int index, bool secure, StringEncoding encoding,
                                             std::uint64_t maxRetSize) const;
    // The same with "\s" turned back into "|" before decoding.
    std::optional<std::string> GetItemValue_AsGBK(std::string_view name, bool secure, StringEncoding encoding,
                                                  std::uint64_t maxRetSize) const;
    std::optional<std::string> GetItemValue2_AsGBK(std::uint64_t fieldID, bool secure, StringEncoding encoding,
                                                   std::uint64_t maxRetSize) const;
    std::optional<std::string> GetItemValue3_AsGBK(int index, bool secure, StringEncoding encoding,
                                                   std::uint64_t maxRetSize) const;
    // With a room of 65535 bytes; the column form gives "" for a value that reads "(null)".
    std::optional<std::string> GetItemValue_st(std::string_view name, bool secure, StringEncoding encoding) const;
    std::optional<std::string> GetItemValue2_st(std::uint64_t fieldID, bool secure, StringEncoding encoding) const;
    std::optional<std::string> GetItemValue3_st(int index, bool secure, StringEncoding encoding) const;

    // ---- Conversions -----------------------------------------------------------------------
    static std::optional<std::string> GetJsonMIXStr(std::string_view ixStr);
    static std::optional<std::string> GetJsonStr(std::string_view ixStr);
    static std::optional<std::string> GetJsonStrHttp5XStr(std::string_view mobixStr);
    // The JSON array form: head, names, infos, then one array per row present (the cursor
    // is left after the last row).
    static std::optional<std::string> GetJsonStrFromIXCommon(IXCommon* ix, StringEncoding encoding);
    // An IX request of the struct with one row of the JSON object's members in document
    // order; a text that is not a JSON object gives a request with no fields.
    static std::optional<std::string> GetIXFromJsonStr(std::string_view structName, std::string_view jsonStr);
    static std::string UpdateVersionFormat(std::optional<std::string_view> version);
    static std::string UpdateVersionDwordStringFormat(std::string_view number);

private:
    enum class Pick { Name, ID, Column };
    struct FieldRef {
        Pick pick;
        std::string_view name;
        std::uint16_t id;
        int column;
    };

    explicit IXCommon(CWtCache* cache);
    // The value's raw bytes into a zeroed room of maxRetSize bytes; false when the room is
    // outside 1-65535 or there is no data set.
    bool ReadRaw(const FieldRef& field, bool secure, std::uint64_t maxRetSize, std::string& out) const;
    std::optional<std::string> ReadValue(const FieldRef& field, bool secure, StringEncoding encoding,
                                         std::uint64_t maxRetSize, bool asGbk) const;
    // The value of the id inside the packed field, as GB18030 bytes cut to the room.
    std::optional<std::string> PackedValue(std::uint16_t fieldID, std::uint64_t maxRetSize) const;
    bool SetValue(const FieldRef& field, std::optional<std::string_view> value, bool secure, bool asGbk);
    Value FieldInfo(const void* info, StringEncoding encoding, bool keepUndecodedName) const;
    std::optional<std::string> ReturnText(int which, StringEncoding encoding) const;
    static std::optional<std::string> Render(std::string_view utf8Ix, bool mobix);

    CIXCommon* m_pIXCommon = nullptr;
    std::unique_ptr<CIXCommon> m_owned;
    std::vector<std::uint8_t> m_pBuf;
    std::uint64_t m_BufSize = 0;
    bool m_brefflag = false;
    std::string m_readText;
};

}  // namespace bridge
