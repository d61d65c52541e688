#pragma once
// The value kinds a profile section stores: for each, how its text is read back and how it
// is written, and when two values count as equal (for the "[default]" rule). Texts are
// written into 260 bytes, and at most 259 characters are read. Numbers are read and written
// the same in every process locale.

#include "clib/ClibNumberText.h"
#include "clib/ClibTextCodec.h"

#include <concepts>
#include <cstring>
#include <ctime>

using COLORREF = DWORD;

// Kinds whose storage type is a plain integer of another kind are named by a tag.
struct XmlKindBool {};  // BOOL: "YES" / "NO"
struct XmlKindTime {};  // time_t: local time "YYYY-MM-DD HH:MM:SS"
struct XmlKindColor {};  // COLORREF: "RRGGBB", or "TTRRGGBB" with a top byte

namespace xmlprofile {

constexpr int kTextSize = 260;
using Text = char[kTextSize];

// Read rules shared by several kinds.
INT64 ReadDecimal(LPCSTR lpsz);  // leading blanks, optional sign, digits
double ReadDouble(LPCSTR lpsz);
// "0x" and hexadecimal digits (what the writer produces), else decimal.
UINT64 ReadPointerText(LPCSTR lpsz);
void Render(Text& out, LPCSTR lpszFormat, ...) __attribute__((format(printf, 2, 3)));
void RenderDouble(Text& out, double value);

template <class K>
struct Kind;

template <class T>
struct PlainEquality {
  static bool Equal(const T& a, const T& b) { return a == b; }
};
template <class T>
struct ByteEquality {
  static bool Equal(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
};

template <>
struct Kind<char> : PlainEquality<char> {
  using Value = char;
  static Value Read(LPCSTR s) { return static_cast<char>(ReadDecimal(s)); }
  static void Write(Text& t, Value v) { Render(t, "%d", v); }
};
template <>
struct Kind<BYTE> : PlainEquality<BYTE> {
  using Value = BYTE;
  static Value Read(LPCSTR s) { return static_cast<BYTE>(clibStrToLong(s)); }
  static void Write(Text& t, Value v) { Render(t, "%d", v); }
};
template <>
struct Kind<short> : PlainEquality<short> {
  using Value = short;
  static Value Read(LPCSTR s) { return static_cast<short>(ReadDecimal(s)); }
  static void Write(Text& t, Value v) { Render(t, "%d", v); }
};
template <>
struct Kind<WORD> : PlainEquality<WORD> {
  using Value = WORD;
  static Value Read(LPCSTR s) { return static_cast<WORD>(clibStrToLong(s)); }
  static void Write(Text& t, Value v) { Render(t, "%d", v); }
};
template <>
struct Kind<int> : PlainEquality<int> {
  using Value = int;
  static Value Read(LPCSTR s) { return static_cast<int>(ReadDecimal(s)); }
  static void Write(Text& t, Value v) { Render(t, "%d", v); }
};
// UINT and DWORD are one type here: written signed ("%d", so 4294967295 is "-1") as the
// profiles other programs write hold them; both forms read back as the same value.
template <>
struct Kind<UINT> : PlainEquality<UINT> {
  using Value = UINT;
  static Value Read(LPCSTR s) { return static_cast<UINT>(clibStrToLong(s)); }
  static void Write(Text& t, Value v) { Render(t, "%d", static_cast<int>(v)); }
};
template <>
struct Kind<long> : PlainEquality<long> {
  using Value = long;
  static Value Read(LPCSTR s) { return static_cast<long>(clibStrToInt64(s)); }
  static void Write(Text& t, Value v) { Render(t, "%ld", v); }
};
template <>
struct Kind<long long> : PlainEquality<long long> {
  using Value = long long;
  static Value Read(LPCSTR s) { return static_cast<long long>(clibStrToInt64(s)); }
  static void Write(Text& t, Value v) { Render(t, "%lld", v); }
};
template <>
struct Kind<unsigned long> : PlainEquality<unsigned long> {
  using Value = unsigned long;
  static Value Read(LPCSTR s) { return static_cast<unsigned long>(clibStrToUInt64(s)); }
  static void Write(Text& t, Value v) { Render(t, "%lu", v); }
};
template <>
struct Kind<unsigned long long> : PlainEquality<unsigned long long> {
  using Value = unsigned long long;
  static Value Read(LPCSTR s) { return static_cast<unsigned long long>(clibStrToUInt64(s)); }
  static void Write(Text& t, Value v) { Render(t, "%llu", v); }
};
// "0x" and lower-case digits, a null pointer included ("0x0"), so that the text reads back.
template <>
struct Kind<LPVOID> : PlainEquality<LPVOID> {
  using Value = LPVOID;
  static Value Read(LPCSTR s) { return reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(ReadPointerText(s))); }
  static void Write(Text& t, Value v) { Render(t, "0x%lx", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(v))); }
};
template <>
struct Kind<float> : PlainEquality<float> {
  using Value = float;
  static Value Read(LPCSTR s) { return static_cast<float>(ReadDouble(s)); }
  static void Write(Text& t, Value v) { RenderDouble(t, static_cast<double>(v)); }
};
template <>
struct Kind<double> : PlainEquality<double> {
  using Value = double;
  static Value Read(LPCSTR s) { return ReadDouble(s); }
  static void Write(Text& t, Value v) { RenderDouble(t, v); }
};
template <>
struct Kind<CLIBBIN16> : ByteEquality<CLIBBIN16> {
  using Value = CLIBBIN16;
  static Value Read(LPCSTR s) { return clibTextToBin16(s); }
  static void Write(Text& t, const Value& v) { clibBin16ToText(v, t, kTextSize); }
};
template <>
struct Kind<RECT> : ByteEquality<RECT> {
  using Value = RECT;
  static Value Read(LPCSTR s) { return clibTextToRect(s); }
  static void Write(Text& t, const Value& v) { clibRectToText(v, t, kTextSize); }
};
template <>
struct Kind<POINT> : ByteEquality<POINT> {
  using Value = POINT;
  static Value Read(LPCSTR s) { return clibTextToPoint(s); }
  static void Write(Text& t, const Value& v) { clibPointToText(v, t, kTextSize); }
};
template <>
struct Kind<SIZE> : ByteEquality<SIZE> {
  using Value = SIZE;
  static Value Read(LPCSTR s) { return clibTextToSize(s); }
  static void Write(Text& t, const Value& v) { clibSizeToText(v, t, kTextSize); }
};
template <>
struct Kind<XmlKindBool> : PlainEquality<BOOL> {
  using Value = BOOL;
  static Value Read(LPCSTR s) { return clibTextToBool(s); }
  static void Write(Text& t, Value v) { clibBoolToText(v, t, kTextSize); }
};
template <>
struct Kind<XmlKindTime> : PlainEquality<time_t> {
  using Value = time_t;
  static Value Read(LPCSTR s);
  static void Write(Text& t, Value v);
};
template <>
struct Kind<XmlKindColor> : PlainEquality<COLORREF> {
  using Value = COLORREF;
  static Value Read(LPCSTR s) { return clibTextToColor(s); }
  static void Write(Text& t, Value v) { clibColorToText(v, t, kTextSize); }
};

}  // namespace xmlprofile

// Every kind, by its storage type or its tag.
template <class K>
concept XmlProfileKind = requires(LPCSTR s) {
  xmlprofile::Kind<K>::Read(s);
};
// The kinds of values stored in child elements: 8-, 16- and 32-bit integers, pointers and
// floating values (truth values have their own members).
template <class K>
concept XmlChildValueKind = std::same_as<K, char> || std::same_as<K, BYTE> || std::same_as<K, short> ||
    std::same_as<K, WORD> || std::same_as<K, int> || std::same_as<K, UINT> || std::same_as<K, LPVOID> ||
    std::same_as<K, float> || std::same_as<K, double>;
// The kinds the runtime library's own exchange does not cover.
template <class K>
concept XmlExtraKind = std::same_as<K, float> || std::same_as<K, double> || std::same_as<K, CLIBBIN16> ||
    std::same_as<K, RECT> || std::same_as<K, POINT> || std::same_as<K, SIZE>;
