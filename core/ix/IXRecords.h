#pragma once
// The fixed records of the IX field dictionary. Field infos and field references travel
// byte for byte in binary dictionaries, so their layout is packed and never changes.
//
// A field-info record's desc comes from files and peers as it stands: a binary import keeps
// all 21 bytes, so readers take it with IXFieldDesc (bounded), never as a plain C string.

#include "clib/ClibTypes.h"

#include <cstring>
#include <string_view>

// Data type codes of a field.
constexpr BYTE QOR_DT_CHAR = 1;
constexpr BYTE QOR_DT_SHORT = 2;
constexpr BYTE QOR_DT_LONG = 3;
constexpr BYTE QOR_DT_LONGLONG = 4;
constexpr BYTE QOR_DT_FLOAT = 5;
constexpr BYTE QOR_DT_DOUBLE = 6;
constexpr BYTE QOR_DT_LONGDOUBLE = 7;
constexpr BYTE QOR_DT_DATE = 8;
constexpr BYTE QOR_DT_TIME = 9;
constexpr BYTE QOR_DT_STRING = 10;
constexpr BYTE QOR_DT_MEMO = 11;
constexpr BYTE QOR_DT_BINARY = 12;
constexpr BYTE QOR_DT_RECORDSET = 13;
constexpr BYTE QOR_DT_PASSWORD = 14;

// Display flags (the align byte). TOP and LEFT are both 0.
constexpr BYTE QOR_DISP_TOP = 0;
constexpr BYTE QOR_DISP_LEFT = 0;
constexpr BYTE QOR_DISP_CENTER = 1;
constexpr BYTE QOR_DISP_RIGHT = 2;
constexpr BYTE QOR_DISP_VCENTER = 4;
constexpr BYTE QOR_DISP_BOTTOM = 8;

constexpr int IX_FIELD_DESC_SIZE = 21;

#pragma pack(push, 1)
struct IXFieldInfo {
  WORD m_wFieldID;  // 0 never names a real field
  BYTE m_cType;
  BYTE m_cAlign;
  WORD m_wWidth;
  char m_szDesc[IX_FIELD_DESC_SIZE];  // at most 20 bytes and a NUL from our own producers
  BYTE m_cHidden;
  BYTE m_cCache;
  WORD m_wStructID;  // 0: the global definition; else the one struct it belongs to
  WORD unused3;
  WORD m_wReserved;
};

struct IXFieldRef {
  WORD m_wStructID;  // 0: the global definition; else the owning struct's id
  WORD m_wFieldID;
  WORD m_wReserved;
};

struct IXExtStructInfo {
  WORD m_wStructID;
  DWORD m_dwSeqStart;
  DWORD m_dwSeqLen;
  DWORD m_dwFieldStart;
  DWORD m_dwFieldNum;
  BYTE m_cHideOthers;
};
#pragma pack(pop)

static_assert(sizeof(IXFieldInfo) == 35, "field-info records are 35 bytes on the wire");
static_assert(sizeof(IXFieldRef) == 6, "field references are 6 bytes on the wire");
static_assert(sizeof(IXExtStructInfo) == 19, "extensible struct records are 19 bytes on the wire");

// One struct: its id and its field references in column order (owned by the dictionary).
struct IXStructInfo {
  WORD m_wStructID;
  WORD m_wFieldNum;
  IXFieldRef* m_pFieldRefs;
};

// The caption of a field, up to its NUL or the end of the 21 bytes.
inline std::string_view IXFieldDesc(const IXFieldInfo& info) {
  return std::string_view(info.m_szDesc, strnlen(info.m_szDesc, sizeof(info.m_szDesc)));
}

// Sets the caption from a text: its first 20 bytes and a NUL, the rest zeroed.
inline void IXSetFieldDesc(IXFieldInfo& info, std::string_view text) {
  std::memset(info.m_szDesc, 0, sizeof(info.m_szDesc));
  std::memcpy(info.m_szDesc, text.data(), text.size() < 20 ? text.size() : 20);
}
