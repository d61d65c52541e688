// The JSONMIX rendering of an IX data set.
#include "ix/CIXCommon.h"

#include "clib/ClibCodePage.h"
#include "clib/IXTrace.h"
#include "clib/TClibStr.h"
#include "docs/CJson.h"
#include "docs/CJsonRef.h"
#include "docs/CJsonVariant.h"
#include "ix/ixfunc.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Renders an IX data set as JSON and loads it back, in two layouts. The array layout is a header,
// the key sequence, the field infos and then one array per row; the keyed layout is a list of
// objects whose "@" members carry the struct name and definitions. Loading parses the text,
// creates the struct, defines the columns from infos, sequence or member names, fills the rows
// through LoadJsonRows and closes with SetReturn3 or SetEOR. Nodes are reference counted, and the
// helpers here keep each new reference paired with a release.
std::string Utf8(const std::string& text) {
  if (text.empty()) return text;
  // The first call has no output buffer and only asks for the size, the second converts. A size of
  // 0 or less gives an empty string.
  const int size = clibGbkToUtf8(text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) clibGbkToUtf8(text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Hands the child over: the container holds it and the caller's reference is dropped, so the
// caller must not release it again.
void Add(CJsonVariant* pContainer, CJsonVariant* pChild) {
  CJsonVariant::AddChild(pContainer, pChild);
  CJsonVariant::Release(pChild);
}

// The same handover as Add, for a named member of an object.
void AddMember(CJsonVariant* pObject, const std::string& key, CJsonVariant* pValue) {
  CJsonVariant::SetItem(pObject, key.c_str(), pValue);
  CJsonVariant::Release(pValue);
}

CJsonVariant* NewString(const std::string& text) {
  return CJsonVariant::NewStringLen(text.data(), static_cast<int>(text.size()));
}

std::string TextOf(CJsonVariant* h) {
  const TClibStr text = CJsonVariant::AsStr(h, FALSE);
  // Built from pointer and length, so the length does not depend on finding a NUL.
  return std::string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// The children of an array, or the member values of an object, in order (new references).
std::vector<CJsonVariant*> Elements(CJsonVariant* h) {
  std::vector<CJsonVariant*> out;
  const int type = CJsonVariant::GetType(h);
  // Other types give an empty list, so callers can loop without checking the type. The references
  // in the list must go back through ReleaseAll.
  if (type != JT_ARRAY && type != JT_OBJECT) return out;
  for (int i = 0; i < CJsonVariant::GetCount(h); ++i) out.push_back(CJsonVariant::GetItem(h, i));
  return out;
}

void ReleaseAll(std::vector<CJsonVariant*>& nodes) {
  for (CJsonVariant* h : nodes) CJsonVariant::Release(h);
  nodes.clear();
}

// A JSON null counts as absent, the same as a null pointer.
bool Present(CJsonVariant* h) { return h && CJsonVariant::GetType(h) != JT_NULL; }

}  // namespace

// Gives the name a column has in JSON. Without the key option that is always the id, such as
// "120". With it, the key is used, and an empty key becomes "120" or "" depending on bIdForEmpty.
std::string CIXCommon::RenderKey(int nColumn, bool bIdForEmpty) const {
  char id[16];
  std::snprintf(id, sizeof id, "%d", m_aRefs[nColumn].wFieldID);
  if (!(m_dwPkgOpt & IXPKGOPT_KEYS)) return id;
  const LPCSTR key = m_apKeys[nColumn];
  if ((!key || !*key) && bIdForEmpty) return id;
  return key ? key : "";
}

// Builds the whole tree and then renders it. Each keyed row repeats the definitions, while the
// array layout holds them once ahead of the rows.
bool CIXCommon::SaveToJSONMIX(bool bKeyed, LPCSTR lpszStruct, TClibStr& strOut) {
  const bool infos = (m_dwPkgOpt & IXPKGOPT_FIELDINFOS) != 0;
  const bool utf8 = (m_dwPkgOpt & IXPKGOPT_UTF8) != 0;
  const DWORD rows = PrepareRendering();
  const DWORD cursor = m_dwCursor;

  CJsonRef sequence(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  CJsonRef infoList(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  for (int c = 0; c < m_wFieldNum; ++c) {
    Add(sequence.get(), NewString(RenderKey(c, !bKeyed)));
    if (!infos) continue;
    IXFieldInfo info = c < m_nFieldInfoCount ? m_aFieldInfos[c] : IXFieldInfo{};
    // A column without an info record still gets an entry, blank except for its id, so entries and
    // columns stay in step.
    if (c >= m_nFieldInfoCount) info.m_wFieldID = m_aRefs[c].wFieldID;
    CJsonVariant* entry = CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY);
    const std::string key = m_apKeys[c] ? m_apKeys[c] : "";
    const std::string desc(IXFieldDesc(info));
    // The order of these eight values is fixed: AddFieldInfosFromJson reads them back by index,
    // from id at 0 to cache at 7.
    Add(entry, CJsonVariant::NewUInt(info.m_wFieldID));
    Add(entry, NewString(utf8 ? Utf8(key) : key));
    Add(entry, NewString(utf8 ? Utf8(desc) : desc));
    Add(entry, CJsonVariant::NewUInt(info.m_cType));
    Add(entry, CJsonVariant::NewUInt(info.m_cAlign));
    Add(entry, CJsonVariant::NewUInt(info.m_wWidth));
    Add(entry, CJsonVariant::NewUInt(info.m_cHidden));
    Add(entry, CJsonVariant::NewUInt(info.m_cCache));
    Add(infoList.get(), entry);
  }

  CJsonRef root(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  if (!bKeyed) {
    const ReturnData data = ReadReturnData();
    CJsonVariant* header = CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY);
    // LoadFromJSONMIX reads these five values by index: code, message, row count, cookies, next
    // page.
    Add(header, CJsonVariant::NewInteger(data.nCode));
    Add(header, NewString(data.strMessage));
    Add(header, CJsonVariant::NewUInt(rows));
    Add(header, NewString(data.strCookies));
    Add(header, NewString(data.strNextPage));
    Add(root.get(), header);
    // Added without a release, since the CJsonRef objects still own their references. The info
    // list goes in even when empty, which keeps the first row at index 3.
    CJsonVariant::AddChild(root.get(), sequence.get());
    CJsonVariant::AddChild(root.get(), infoList.get());
  }
  std::vector<char> value(kMixValueSize);
  for (DWORD row = 1; row <= rows; ++row) {
    SeekRow(row);
    CJsonVariant* line = CJsonVariant::NewChild(nullptr, nullptr, bKeyed ? JT_OBJECT : JT_ARRAY);
    if (bKeyed && lpszStruct && *lpszStruct) AddMember(line, "@PRONAME", CJsonVariant::NewString(lpszStruct));
    for (int c = 0; c < m_wFieldNum; ++c) {
      // An unreadable cell becomes an empty string, so array rows keep one value per column.
      if (!GetItemValueFromID(m_aRefs[c].wFieldID, value.data(), kMixValueSize)) value[0] = '\0';
      std::string text(value.data());
      if (bKeyed) {
        AddMember(line, RenderKey(c, false), NewString(text));
        continue;
      }
      if (utf8) {
        text = Utf8(text);
        // A GBK character of two bytes usually takes three in UTF-8, so converted text can outgrow
        // the value limit and is cut to fit with its NUL.
        if (text.size() > kMixValueSize - 1) text.resize(kMixValueSize - 1);
      }
      Add(line, NewString(text));
    }
    if (bKeyed) {
      // The one sequence node is shared by all rows instead of being built anew for each.
      CJsonVariant::SetItem(line, "@FIELDSEQ", sequence.get());
      if (infos) CJsonVariant::SetItem(line, "@FIELDINFO", infoList.get());
    }
    Add(root.get(), line);
  }
  m_dwCursor = cursor;
  CJsonVariant::Render(root.get(), TRUE, strOut);
  return true;
}

// Renders in full first, then checks the caller's buffer. The capacity must exceed the text length
// because the NUL is copied too; the size reported back leaves the NUL out and changes only on
// success.
bool CIXCommon::SaveToJSONMIX(bool bKeyed, LPCSTR lpszStruct, LPSTR lpszOut, DWORD* pdwSize) {
  TClibStr text;
  SaveToJSONMIX(bKeyed, lpszStruct, text);
  if (!lpszOut || !pdwSize || *pdwSize <= static_cast<DWORD>(text.GetLength())) {
    return IXTraceFailure("CIXCommon::SaveToJSONMIX:缓冲区不足");
  }
  std::memcpy(lpszOut, text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
  *pdwSize = static_cast<DWORD>(text.GetLength());
  return true;
}

// Defines one column per entry. The option is set first because AddFieldDynamic ignores or refuses
// infos according to it, and once it is set the key-only AddField is refused.
bool CIXCommon::AddFieldInfosFromJson(CJsonVariant* pInfos, CJsonVariant* pSequence) {
  m_dwPkgOpt |= IXPKGOPT_FIELDINFOS;
  std::vector<CJsonVariant*> entries = Elements(pInfos);
  std::vector<CJsonVariant*> keys = Elements(pSequence);
  bool ok = true;
  for (size_t i = 0; ok && i < entries.size(); ++i) {
    std::vector<CJsonVariant*> parts = Elements(entries[i]);
    // A part that is missing or null takes the fallback, so short entries are accepted: the third
    // entry without an id gets id 3, and the other numbers become 0.
    auto number = [&](size_t k, INT64 fallback) {
      return k < parts.size() && Present(parts[k]) ? IXParseDecimal(TextOf(parts[k]).c_str()) : fallback;
    };
    IXFieldInfo info = {};
    info.m_wFieldID = static_cast<WORD>(number(0, static_cast<INT64>(i + 1)));
    std::string key;
    if (parts.size() > 1 && Present(parts[1])) {
      // The entry's own key wins; the sequence supplies one only when the entry has none, matched
      // by the same index.
      key = TextOf(parts[1]);
    } else if (i < keys.size()) {
      key = TextOf(keys[i]);
    }
    if (parts.size() > 2 && Present(parts[2])) IXSetFieldDesc(info, TextOf(parts[2]));
    info.m_cType = static_cast<BYTE>(number(3, 0));
    info.m_cAlign = static_cast<BYTE>(number(4, 0));
    info.m_wWidth = static_cast<WORD>(number(5, 0));
    info.m_cHidden = static_cast<BYTE>(number(6, 0));
    info.m_cCache = static_cast<BYTE>(number(7, 0));
    // All text has been copied out by now, so the parts can be released before a failure could end
    // the loop.
    ReleaseAll(parts);
    if (!AddFieldDynamic(info.m_wFieldID, &info, key.c_str(), 0)) {
      IXTraceFailure("CIXCommon::AddField:添加字段失败");
      ok = IXTraceFailure("CIXCommon::AddFieldInfosFromJson:添加字段失败");
    }
  }
  ReleaseAll(entries);
  ReleaseAll(keys);
  return ok;
}

// Each key goes through AddField, so a numeric key such as "120" also becomes the field id. The
// first failure stops the loop, and the references are still released.
bool CIXCommon::AddFieldKeysFromJson(CJsonVariant* pSequence) {
  std::vector<CJsonVariant*> keys = Elements(pSequence);
  bool ok = true;
  for (size_t i = 0; ok && i < keys.size(); ++i) {
    if (!AddField(TextOf(keys[i]).c_str())) ok = IXTraceFailure("CIXCommon::AddFieldKeysFromJson:添加字段失败");
  }
  ReleaseAll(keys);
  return ok;
}

// Used when the first row brings neither infos nor a sequence: its member names, in order, become
// the columns.
bool CIXCommon::AddFieldKeysFromJsonObject(CJsonVariant* pObject) {
  bool ok = true;
  for (int i = 0; ok && i < CJsonVariant::GetCount(pObject); ++i) {
    CJsonRef member(CJsonVariant::GetItem(pObject, i));
    const TClibStr name = CJsonVariant::GetName(member.get());
    if (!AddField(name.GetString())) ok = IXTraceFailure("CIXCommon::AddFieldKeysFromJson:添加字段失败");
  }
  return ok;
}

bool CIXCommon::LoadJsonRows(CJsonVariant* pRoot, bool bKeyed) {
  // Array layout rows start at index 3, after header, sequence and infos; in the keyed layout the
  // first element is already a row.
  for (int r = bKeyed ? 0 : 3; r < CJsonVariant::GetCount(pRoot); ++r) {
    CJsonRef row(CJsonVariant::GetItem(pRoot, r));
    for (int i = 0; i < CJsonVariant::GetCount(row.get()); ++i) {
      // A row that is neither an array nor an object contributes no values but is still closed as
      // a row below.
      if (CJsonVariant::GetType(row.get()) != JT_ARRAY && CJsonVariant::GetType(row.get()) != JT_OBJECT) break;
      CJsonRef item(CJsonVariant::GetItem(row.get(), i));
      const std::string value = TextOf(item.get());
      if (!bKeyed) {
        // Values are matched by position, so their order has to be that of the defined columns.
        if (!AddItemValue(value.c_str(), false)) return IXTraceFailure("CIXCommon::LoadFromJSONMIX:添加字段失败");
        continue;
      }
      const TClibStr name = CJsonVariant::GetName(item.get());
      // These members describe the row and are not fields. Unnamed members are skipped as well.
      if (name.IsEmpty() || strcasecmp(name, "@PRONAME") == 0 || strcasecmp(name, "@FIELDSEQ") == 0 ||
          strcasecmp(name, "@FIELDINFO") == 0) {
        continue;
      }
      // Matched by name, so rows may list their members in different orders.
      if (!SetItemValue(name.GetString(), value.c_str(), false)) {
        return IXTraceFailure("CIXCommon::LoadFromJSONMIX:设置字段失败");
      }
    }
    if (!AddEOL()) return IXTraceFailure("CIXCommon::LoadFromJSONMIX:添加行结束符失败");
  }
  return true;
}

bool CIXCommon::LoadFromJSONMIX(bool bKeyed, LPCSTR lpszStruct, LPCSTR lpszText, int nLength) {
  Reset();
  CJson json;
  // 936 is the GBK code page. The set has already been reset, so a failed parse leaves it without
  // its earlier content.
  if (!lpszText || nLength < 0 || !json.Parse(lpszText, nLength, 936, 936)) {
    return IXTraceFailure("CIXCommon::LoadFromJSONMIX:读取源缓冲区失败");
  }
  // Not released here, unlike the GetItem results below, so it must not be used once the parser
  // object is gone.
  CJsonVariant* root = json.GetRoot();
  if (!bKeyed) {
    if (!CreateStructAs(lpszStruct, nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22)) {
      return IXTraceFailure("CIXCommon::LoadFromJSONMIX:创建结构失败");
    }
    CJsonRef header(CJsonVariant::GetItem(root, 0));
    CJsonRef sequence(CJsonVariant::GetItem(root, 1));
    CJsonRef infos(CJsonVariant::GetItem(root, 2));
    std::string fields[5];
    for (int i = 0; i < 5; ++i) {
      CJsonRef item(CJsonVariant::GetItem(header.get(), i));
      fields[i] = TextOf(item.get());
    }
    // Infos are preferred when the list has entries. An empty list, as SaveToJSONMIX writes for a
    // set without infos, falls back to the key sequence.
    const bool defined = CJsonVariant::GetCount(infos.get()) > 0 &&
            (CJsonVariant::GetType(infos.get()) == JT_ARRAY || CJsonVariant::GetType(infos.get()) == JT_OBJECT)
        ? AddFieldInfosFromJson(infos.get(), sequence.get())
        : AddFieldKeysFromJson(sequence.get());
    if (!defined) return IXTraceFailure("CIXCommon::LoadFromJSONMIX:添加字段定义失败");
    if (!LoadJsonRows(root, false)) return false;
    // Return data is set after the rows, with the header fields in the order they were written. An
    // empty next page is passed as null.
    if (!SetReturn3(static_cast<int>(IXParseDecimal(fields[0].c_str())), fields[1].c_str(),
                    static_cast<int>(IXParseDecimal(fields[2].c_str())),
                    reinterpret_cast<const BYTE*>(fields[3].data()), static_cast<DWORD>(fields[3].size()),
                    fields[4].empty() ? nullptr : fields[4].c_str())) {
      return IXTraceFailure("CIXCommon::LoadFromJSONMIX:设置范围信息失败");
    }
  } else {
    CJsonRef first(CJsonVariant::GetItem(root, 0));
    // The caller's struct name is only a default: a string "@PRONAME" in the first row replaces
    // it. This has to be settled before the struct is created under that name.
    std::string name = lpszStruct ? lpszStruct : "";
    if (CJsonVariant::GetType(first.get()) == JT_OBJECT) {
      for (int i = 0; i < CJsonVariant::GetCount(first.get()); ++i) {
        CJsonRef member(CJsonVariant::GetItem(first.get(), i));
        if (std::strcmp(CJsonVariant::GetName(member.get()), "@PRONAME") == 0 &&
            CJsonVariant::GetType(member.get()) == JT_STRING) {
          name = TextOf(member.get());
          break;
        }
      }
    }
    if (!CreateStructAs(name.c_str(), nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB12) || !InitBuffer()) {
      return IXTraceFailure("CIXCommon::LoadFromJSONMIX:创建结构失败");
    }
    CJsonVariant* infos = nullptr;
    CJsonVariant* sequence = nullptr;
    std::vector<CJsonVariant*> members;
    // Only the first row is searched for definitions, and the first member of each name wins. Both
    // pointers borrow the references kept in the members list.
    for (int i = 0; CJsonVariant::GetType(first.get()) == JT_OBJECT && i < CJsonVariant::GetCount(first.get()); ++i) {
      CJsonVariant* member = CJsonVariant::GetItem(first.get(), i);
      members.push_back(member);
      const TClibStr memberName = CJsonVariant::GetName(member);
      if (!infos && std::strcmp(memberName, "@FIELDINFO") == 0) infos = member;
      if (!sequence && std::strcmp(memberName, "@FIELDSEQ") == 0) sequence = member;
    }
    bool defined = true;
    if (Present(infos)) {
      defined = AddFieldInfosFromJson(infos, sequence);
    } else if (Present(sequence)) {
      defined = AddFieldKeysFromJson(sequence);
    } else if (CJsonVariant::GetType(first.get()) == JT_OBJECT) {
      defined = AddFieldKeysFromJsonObject(first.get());
    }
    // From here on infos and sequence must not be used, since this drops the references they
    // relied on.
    ReleaseAll(members);
    if (!defined) return IXTraceFailure("CIXCommon::LoadFromJSONMIX:添加字段定义失败");
    if (!LoadJsonRows(root, true)) return false;
    if (!SetEOR()) return IXTraceFailure("CIXCommon::LoadFromJSONMIX:添加请求结束符失败");
  }
  return FinishLoad();
}
