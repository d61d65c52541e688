/*
 * Converts messages by table: the function number selects a layout, and generic code walks its
 * fields. A request passes from FindRequest through PutField to PutValue, which fetch JSON members
 * by the field names and write them at fixed offsets. An answer passes from FindAnswer through the
 * length check in RecordCount to AddFields, which runs once for the fixed part and once for each
 * record of "list". The writers do not check bounds per field, so offsets, widths and sizes in the
 * tables have to agree.
 */
#include "marketdata/CProtocolTrans.h"

#include "appcore/XLog.h"

#include "docs/CJsonVariant.h"
#include "foundation/Bytes.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// How a field is stored: unsigned integers and texts on the request side, signed integers
// and texts on the answer side. A text reaches its first zero, the end of its field or the
// end of the body, whichever comes first; kTextToEnd runs to the end of the body.
enum class Kind { U8, U16, U32, I8, I16, I32, Text, TextToEnd };

// The offset counts from the start of the message or, in a record table, of the record. The name
// is the JSON key in both directions.
struct Field {
  size_t offset;
  Kind kind;
  size_t width;  // texts only
  LPCSTR name;
};

// size is both the smallest buffer accepted and the length returned to the caller, so no field may
// end beyond it.
struct RequestLayout {
  WORD funcId;
  size_t size;
  LPCSTR sizeCheck;
  std::span<const Field> fields;
};

// Fixed fields, then (for the title lists) as many records as the 16-bit count at countAt
// announces, from the end of the fixed fields on.
struct AnswerLayout {
  WORD funcId;
  // The least body length accepted, and the offset where the first record begins.
  size_t head;
  std::span<const Field> fields;
  size_t countAt = 0;
  size_t recordSize = 0;
  std::span<const Field> record = {};
};

// clang-format off
constexpr Field kF10CfgReq[] = {
  {2, Kind::U16, 0, "setcode"}, {4, Kind::Text, 8, "code"}, {12, Kind::U8, 0, "reserved"},
};
// Fields follow each other without alignment padding: the path at 12 is 80 wide, so nOffset starts
// at 92.
constexpr Field kF10TxtReq[] = {
  {2, Kind::U16, 0, "setcode"}, {4, Kind::Text, 8, "code"}, {12, Kind::Text, 80, "sFilePath"},
  {92, Kind::U32, 0, "nOffset"}, {96, Kind::U32, 0, "nLength"}, {100, Kind::U16, 0, "whichjbm"},
  {102, Kind::U8, 0, "reserved"},
};
constexpr Field kInfoTitleReq[] = {
  {2, Kind::U8, 0, "search_type"}, {3, Kind::U32, 0, "from_order"}, {7, Kind::U16, 0, "wantnum"},
  {9, Kind::U16, 0, "setcode"}, {11, Kind::Text, 22, "code"}, {33, Kind::Text, 11, "fl_str"},
  {44, Kind::U8, 0, "type_id"},
};
// The file name fills the message to its end: 14 + 100 = 114, the size in kRequests.
constexpr Field kFileReq[] = {
  {2, Kind::U32, 0, "flag"}, {6, Kind::U32, 0, "pos"}, {10, Kind::U32, 0, "wantlen"},
  {14, Kind::Text, 100, "filename"},
};
// The block id keeps its last two bytes free: at most 18 characters and the zero.
constexpr Field kXmlBlockReq[] = {
  {2, Kind::U16, 0, "setcode"}, {4, Kind::Text, 22, "code"}, {26, Kind::U8, 0, "blocktype"},
  {27, Kind::U8, 0, "blockstyle"}, {28, Kind::Text, 19, "blockid"},
};

// The field tables start at offset 2 because JsonToStruct writes the function number into the
// first two bytes.
constexpr RequestLayout kRequests[] = {
  {4611, 14, "dwSize>=size_of(mp_f10cfg_req)", kF10CfgReq},
  {4612, 104, "dwSize>=size_of(mp_f10txt_req)", kF10TxtReq},
  {4630, 74, "dwSize>=size_of(mp_infotitle_req)", kInfoTitleReq},
  {4631, 114, "dwSize>=size_of(MP_FILE_REQ)", kFileReq},
  {4632, 49, "dwSize>=size_of(MP_XMLBLOCK_REQ)", kXmlBlockReq},
};

// titlenum is handed out as a member and also serves as the record count, through countAt 0 in
// kAnswers.
constexpr Field kF10CfgAns[] = {{0, Kind::I16, 0, "titlenum"}};
constexpr Field kF10CfgRecord[] = {
  {0, Kind::Text, 12, "sTitle"}, {12, Kind::Text, 80, "sFilePath"}, {92, Kind::I32, 0, "nOffset"},
  {96, Kind::I32, 0, "nLength"},
};
constexpr Field kF10TxtAns[] = {
  {0, Kind::I16, 0, "setcode"}, {2, Kind::Text, 8, "code"}, {10, Kind::I16, 0, "num"},
  {12, Kind::TextToEnd, 0, "buf"},
};
constexpr Field kInfoTitleAns[] = {
  {0, Kind::I32, 0, "totalnum"}, {4, Kind::I32, 0, "from_order"}, {8, Kind::I16, 0, "titlenum"},
};
// The last field ends at 171 + 201 = 372, which must equal the record size in kAnswers or later
// records would be read shifted.
constexpr Field kInfoTitleRecord[] = {
  {0, Kind::I32, 0, "rec_id"}, {4, Kind::I32, 0, "time_ymd"}, {8, Kind::I32, 0, "time_hms"},
  {12, Kind::Text, 121, "title"}, {133, Kind::I8, 0, "delflag"}, {135, Kind::Text, 2, "unused"},
  {137, Kind::I8, 0, "show_id"}, {138, Kind::I8, 0, "proc_id"}, {139, Kind::Text, 31, "info_src"},
  {170, Kind::I8, 0, "info_format"}, {171, Kind::Text, 201, "info_url"},
};
constexpr Field kFileAns[] = {
  {0, Kind::I32, 0, "flag"}, {4, Kind::I32, 0, "num"}, {8, Kind::TextToEnd, 0, "buf"},
};
// The head ends where the text begins, at 23 + 4 = 27, so a body of exactly 27 bytes is accepted
// with an empty buf.
constexpr Field kXmlBlockAns[] = {
  {0, Kind::I8, 0, "blocktype"}, {1, Kind::I8, 0, "blockstyle"}, {2, Kind::Text, 21, "blockid"},
  {23, Kind::I32, 0, "num"}, {27, Kind::TextToEnd, 0, "buf"},
};

constexpr AnswerLayout kAnswers[] = {
  {4611, 2, kF10CfgAns, 0, 100, kF10CfgRecord},
  {4612, 12, kF10TxtAns},
  {4630, 10, kInfoTitleAns, 8, 372, kInfoTitleRecord},
  {4631, 8, kFileAns},
  {4632, 27, kXmlBlockAns},
};
// clang-format on

const RequestLayout* FindRequest(WORD wFuncID) {
  for (const RequestLayout& layout : kRequests)
    if (layout.funcId == wFuncID) return &layout;
  return nullptr;
}

const AnswerLayout* FindAnswer(WORD wFuncID) {
  for (const AnswerLayout& layout : kAnswers)
    if (layout.funcId == wFuncID) return &layout;
  return nullptr;
}

// Writes the low byte first whatever the host's byte order: 4611 is 0x1203 and becomes 03 12.
// nWidth may be at most 4, the width of dwValue.
void PutLE(BYTE* lpField, DWORD dwValue, size_t nWidth) {
  for (size_t i = 0; i < nWidth; ++i) lpField[i] = static_cast<BYTE>(dwValue >> (8 * i));
}

// Integers are cut to the field's width, so 65537 in a 16-bit field is sent as 1. Texts are cut to
// leave room for the zero: a field 8 wide holds 7 bytes. A text field needs a width of at least 1,
// or width - 1 would wrap.
void PutValue(BYTE* lpField, const Field& field, CJsonVariant* pItem) {
  switch (field.kind) {
  case Kind::U8: PutLE(lpField, static_cast<DWORD>(CJsonVariant::AsInteger(pItem)), 1); break;
  case Kind::U16: PutLE(lpField, static_cast<DWORD>(CJsonVariant::AsInteger(pItem)), 2); break;
  case Kind::U32: PutLE(lpField, static_cast<DWORD>(CJsonVariant::AsInteger(pItem)), 4); break;
  default: {
    // A missing or null member is sent empty, never as the text of a null.
    const TClibStr text = CJsonVariant::AsStr(pItem, TRUE);
    const size_t nCopy = std::min(std::strlen(text.GetString()), field.width - 1);
    std::memcpy(lpField, text.GetString(), nCopy);
    lpField[nCopy] = 0;
    break;
  }
  }
}

void PutField(BYTE* lpBase, const Field& field, CJsonVariant* pJson) {
  CJsonVariant* pItem = CJsonVariant::GetItem(pJson, field.name);
  PutValue(lpBase + field.offset, field, pItem);
  CJsonVariant::Release(pItem);
}

// Takes over the caller's reference to pValue: it is released here once the object has the child,
// so the caller must not release it again.
void AddMember(CJsonVariant* pObject, LPCSTR lpszKey, CJsonVariant* pValue) {
  CJsonVariant::SetName(pValue, lpszKey);
  CJsonVariant::AddChild(pObject, pValue);
  CJsonVariant::Release(pValue);
}

// The range is clamped to the body: at offset 12 with width 8, a body of 15 bytes yields at most
// 3. A start beyond the end gives an empty string. Without a zero in the range, the whole range is
// the text.
CJsonVariant* ReadText(const platform::ByteReader& r, size_t nOffset, size_t nWidth) {
  const size_t nEnd = std::min(r.size(), nOffset + nWidth);
  const std::span<const uint8_t> bytes = r.sub(nOffset, nEnd > nOffset ? nEnd - nOffset : 0);
  if (bytes.empty()) return CJsonVariant::NewString("");
  const auto* lpText = reinterpret_cast<LPCSTR>(bytes.data());
  const auto* lpZero = static_cast<const char*>(std::memchr(lpText, 0, bytes.size()));
  const size_t nLength = lpZero ? static_cast<size_t>(lpZero - lpText) : bytes.size();
  return CJsonVariant::NewStringLen(lpText, static_cast<int>(nLength));
}

CJsonVariant* ReadField(const platform::ByteReader& r, size_t nBase, const Field& field) {
  const size_t nAt = nBase + field.offset;
  switch (field.kind) {
  case Kind::I8: return CJsonVariant::NewInteger(r.at<int8_t>(nAt));
  case Kind::I16: return CJsonVariant::NewInteger(r.at<int16_t>(nAt));
  case Kind::I32: return CJsonVariant::NewInteger(r.at<int32_t>(nAt));
  case Kind::Text: return ReadText(r, nAt, field.width);
  // The min keeps the subtraction from wrapping when the field starts beyond the body. For a body
  // of 20 bytes and a text at 8, the width is 12.
  case Kind::TextToEnd: return ReadText(r, nAt, r.size() - std::min(r.size(), nAt));
  // Unsigned kinds belong to requests; in an answer table they would read as 0.
  default: return CJsonVariant::NewInteger(0);
  }
}

void AddFields(CJsonVariant* pObject, const platform::ByteReader& r, size_t nBase, std::span<const Field> fields) {
  for (const Field& field : fields) AddMember(pObject, field.name, ReadField(r, nBase, field));
}

// Records announced by the count; -1 when they do not all lie within the body.
int64_t RecordCount(const AnswerLayout& layout, const platform::ByteReader& r) {
  if (layout.recordSize == 0) return 0;
  const int64_t nCount = r.at<int16_t>(layout.countAt);
  // A negative count is treated like zero and gives an empty list, not a refusal.
  if (nCount <= 0) return 0;
  // Relies on the caller having checked that the body holds the head; otherwise this would wrap.
  // For 4630 with 754 bytes the room is 744: two records of 372 fit, and a count of 3 gives -1.
  const uint64_t nRoom = r.size() - layout.head;
  return static_cast<uint64_t>(nCount) * layout.recordSize <= nRoom ? nCount : -1;
}

}  // namespace

int CProtocolTrans::JsonToStruct(CJsonVariant* pJson, WORD wFuncID, LPVOID lpBuffer, DWORD dwSize) const {
  const RequestLayout* pLayout = FindRequest(wFuncID);
  if (!pLayout) {
    MLOG_WARN(0, "\xb4\xed\xce\xf3\xd0\xad\xd2\xe9 funcid=%d", wFuncID);  // 错误协议 funcid=%d
    return -1;
  }
  MLOG_MUST(dwSize >= pLayout->size, pLayout->sizeCheck);
  // Tested before the first write, so a refused call leaves the buffer unchanged.
  if (!lpBuffer || dwSize < pLayout->size) return -1;
  auto* lpBase = static_cast<BYTE*>(lpBuffer);
  PutLE(lpBase, wFuncID, 2);
  for (const Field& field : pLayout->fields) PutField(lpBase, field, pJson);
  return static_cast<int>(pLayout->size);
}

int CProtocolTrans::StructToJson(WORD wFuncID, LPCVOID lpBody, int nLength, CJsonVariant* pJson) const {
  const AnswerLayout* pLayout = FindAnswer(wFuncID);
  if (!pLayout) {
    MLOG_WARN(0, "\xb4\xed\xce\xf3\xd0\xad\xd2\xe9 FuncID=%d", wFuncID);  // 错误协议 FuncID=%d
    return -1;
  }
  // A null body or a length of zero or less becomes an empty body, which then fails the head check
  // below.
  const size_t nBody = lpBody && nLength > 0 ? static_cast<size_t>(nLength) : 0;
  const platform::ByteReader r(std::span<const uint8_t>(static_cast<const uint8_t*>(lpBody), nBody));
  const int64_t nRecords = r.size() >= pLayout->head ? RecordCount(*pLayout, r) : -1;
  if (nRecords < 0 || !pJson) {
    MLOG_WARN(0, "short answer FuncID=%d,DataLen=%d", wFuncID, nLength);
    return -1;
  }
  AddFields(pJson, r, 0, pLayout->fields);
  // Layouts without records get no "list" member; those with records get one even when the count
  // is zero.
  if (pLayout->recordSize == 0) return 0;
  CJsonVariant* pList = CJsonVariant::NewChild(pJson, "list", JT_ARRAY);
  for (int64_t i = 0; i < nRecords; ++i) {
    CJsonVariant* pRecord = CJsonVariant::NewChild(pList, nullptr, JT_OBJECT);
    // For 4611 the third record, i = 2, starts at 2 + 2 * 100 = 202.
    AddFields(pRecord, r, pLayout->head + static_cast<size_t>(i) * pLayout->recordSize, pLayout->record);
    CJsonVariant::Release(pRecord);
  }
  CJsonVariant::Release(pList);
  return 0;
}
