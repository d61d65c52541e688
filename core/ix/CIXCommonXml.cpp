// The XMLMIX rendering of an IX data set. Field definitions travel through the JSONMIX
// field operations, so both renderings define fields by the same rules.
#include "ix/CIXCommon.h"

#include "clib/IXTrace.h"
#include "docs/CJsonVariant.h"
#include "docs/CXML.h"
#include "ix/ixfunc.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

XMLNODE* Append(CXML& xml, XMLNODE* pParent, LPCSTR lpszName) {
  return xml.InsertChildNode(pParent, lpszName, XMLNODE_ELEMENT, XMLINSERT_FIND | XMLINSERT_ALWAYS);
}

// The attribute is created first and then filled by name, so the two calls must name the same
// attribute and stay in this order.
void SetAttrib(CXML& xml, XMLNODE* pNode, LPCSTR lpszName, const std::string& value) {
  xml.AddAttrib(pNode, lpszName);
  xml.SetAttribValueByName(pNode, lpszName, value.c_str());
}

void SetNumber(CXML& xml, XMLNODE* pNode, LPCSTR lpszName, long value) {
  // 24 bytes hold the longest 64-bit long, 19 digits with a sign, plus the terminator, so snprintf
  // never cuts the number.
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  SetAttrib(xml, pNode, lpszName, text);
}

// An attribute as text, at most nSize - 1 bytes; missing gives "".
std::string Attrib(CXML& xml, XMLNODE* pNode, LPCSTR lpszName, size_t nSize) {
  // A null node reads as a missing attribute, which lets callers pass the result of Child straight
  // in without checking that the element exists.
  const LPCSTR value = pNode ? xml.GetAttribValueByName(pNode, lpszName) : nullptr;
  if (!value) return {};
  // The limit counts the terminator, as a buffer size would: nSize 4 keeps three bytes, so "1234"
  // reads as "123". nSize must be at least 1, since 0 would wrap around to a huge limit.
  return std::string(value, strnlen(value, nSize - 1));
}

// Element children of a node with that name, in document order.
std::vector<XMLNODE*> Children(CXML& xml, XMLNODE* pParent, LPCSTR lpszName) {
  std::vector<XMLNODE*> out;
  // An absent parent gives an empty list, so a lookup such as Children(Child(...)) over a missing
  // section simply loops zero times.
  if (!pParent) return out;
  for (XMLNODE* child = xml.GetFirstChildNode(pParent); child; child = xml.GetNextSiblingNode(child)) {
    if (XmlIsElementType(xml.GetNodeType(child)) && std::strcmp(xml.GetNodeName(child), lpszName) == 0) {
      out.push_back(child);
    }
  }
  return out;
}

// The first match wins and later duplicates are ignored; null means there is none.
XMLNODE* Child(CXML& xml, XMLNODE* pParent, LPCSTR lpszName) {
  const std::vector<XMLNODE*> found = Children(xml, pParent, lpszName);
  return found.empty() ? nullptr : found.front();
}

// Releases the caller's reference right after the add, so a freshly created value can be passed
// inline. The caller must not use pChild afterwards unless it holds another reference.
void AddJson(CJsonVariant* pContainer, CJsonVariant* pChild) {
  CJsonVariant::AddChild(pContainer, pChild);
  CJsonVariant::Release(pChild);
}

long DecimalValue(const std::string& text) { return static_cast<long>(IXParseDecimal(text.c_str())); }

}  // namespace

// On entry *pdwSize is the capacity of lpszOut; on success it becomes the text length without the
// terminator. bKeyed picks the layout: a Struct element and values that can carry field names, or
// a Header with the return data and values identified by position alone.
bool CIXCommon::SaveToXMLMIX(bool bKeyed, LPCSTR /*lpszUnused*/, LPSTR lpszOut, DWORD* pdwSize) {
  const bool infos = (m_dwPkgOpt & IXPKGOPT_FIELDINFOS) != 0;
  const DWORD rows = PrepareRendering();
  CXML xml("Root", XMLCP_GBK);
  XMLNODE* root = xml.GetRootNode();
  if (!bKeyed) {
    const ReturnData data = ReadReturnData();
    XMLNODE* header = xml.InsertChildNode(root, "Header", XMLNODE_ELEMENT, XMLINSERT_FIND);
    SetNumber(xml, header, "ErrNo", data.nCode);
    SetAttrib(xml, header, "ErrInfo", data.strMessage);
    SetNumber(xml, header, "RecNum", static_cast<long>(rows));
    SetAttrib(xml, header, "Cookie", data.strCookies);
    SetAttrib(xml, header, "PageId", data.strNextPage);
  } else {
    XMLNODE* structNode = xml.InsertChildNode(root, "Struct", XMLNODE_ELEMENT, XMLINSERT_FIND);
    SetAttrib(xml, structNode, "ID", m_szStructName);
  }
  XMLNODE* sequence = xml.InsertChildNode(root, "FieldSeqs", XMLNODE_ELEMENT, XMLINSERT_FIND);
  XMLNODE* infoList = infos ? xml.InsertChildNode(root, "FieldInfos", XMLNODE_ELEMENT, XMLINSERT_FIND) : nullptr;
  for (int c = 0; c < m_wFieldNum; ++c) {
    const LPCSTR key = (m_dwPkgOpt & IXPKGOPT_KEYS) ? m_apKeys[c] : nullptr;
    // Every column gets a FieldSeq, even one without a key, so the number and order of columns can
    // be read back from this list.
    XMLNODE* seq = Append(xml, sequence, "FieldSeq");
    if (key) SetAttrib(xml, seq, "Key", key);
    if (!infoList) continue;
    // Columns past the stored field infos still get a FieldInfo, filled with defaults and the id
    // from m_aRefs. With 5 fields and 3 infos, columns 3 and 4 take this path.
    IXFieldInfo info = c < m_nFieldInfoCount ? m_aFieldInfos[c] : IXFieldInfo{};
    if (c >= m_nFieldInfoCount) info.m_wFieldID = m_aRefs[c].wFieldID;
    if (info.unused3 != 0) IXVerifyFailed(__FILE__, __LINE__, "pFieldInfo != NULL && pFieldInfo->unused3 == 0");
    XMLNODE* node = Append(xml, infoList, "FieldInfo");
    SetNumber(xml, node, "Seq", info.m_wFieldID);
    if (key) SetAttrib(xml, node, "Key", key);
    SetAttrib(xml, node, "Name", std::string(IXFieldDesc(info)));
    SetNumber(xml, node, "DataType", info.m_cType);
    SetNumber(xml, node, "DispFlag", info.m_cAlign);
    SetNumber(xml, node, "ExpType", info.m_wWidth);
    SetNumber(xml, node, "ShowFlag", info.m_cHidden);
    SetNumber(xml, node, "CacheFlag", info.m_cCache);
  }
  // The row loop seeks through the whole set, so the caller's cursor is kept here and put back
  // before any of the buffer checks can return.
  const DWORD cursor = m_dwCursor;
  std::vector<char> value(kMixValueSize);
  // An empty set has no Rows element at all; rowList is then null, but the loop below does not run
  // either.
  XMLNODE* rowList = rows ? xml.InsertChildNode(root, "Rows", XMLNODE_ELEMENT, XMLINSERT_FIND) : nullptr;
  for (DWORD row = 1; row <= rows; ++row) {
    SeekRow(row);
    XMLNODE* rowNode = Append(xml, rowList, "Row");
    if (!rowNode) IXVerifyFailed(__FILE__, __LINE__, "hRow != NULL");
    XMLNODE* values = xml.InsertChildNode(rowNode, bKeyed ? "Fields" : "FieldValues", XMLNODE_ELEMENT, XMLINSERT_FIND);
    for (int c = 0; c < m_wFieldNum; ++c) {
      // An unreadable item is written as an empty value rather than skipped, because in the
      // unkeyed layout a gap would shift all later values one column to the left.
      if (!GetItemValue(c, value.data(), kMixValueSize)) value[0] = '\0';
      XMLNODE* field = Append(xml, values, bKeyed ? "Field" : "FieldValue");
      const LPCSTR key = (m_dwPkgOpt & IXPKGOPT_KEYS) ? m_apKeys[c] : nullptr;
      if (bKeyed && key) SetAttrib(xml, field, "Name", key);
      SetAttrib(xml, field, "Value", value.data());
    }
  }
  m_dwCursor = cursor;
  int needed = 0;
  // This first rendering has no buffer and only measures the text.
  if (!lpszOut || !pdwSize || !xml.RenderDocument(nullptr, nullptr, 0, &needed, XMLCP_GBK, XMLCP_GBK)) {
    return IXTraceFailure("CIXCommon::SaveToXMLMIX:缓冲区不足");
  }
  std::vector<char> text(static_cast<size_t>(needed) + 1);
  int length = 0;
  // Rendering goes to a private buffer, so lpszOut and *pdwSize stay untouched on failure. The
  // comparison reserves the terminator: a text of 100 bytes needs *pdwSize of at least 101.
  if (!xml.RenderDocument(nullptr, text.data(), static_cast<int>(text.size()), &length, XMLCP_GBK, XMLCP_GBK) ||
      length < 0 || static_cast<DWORD>(length) >= *pdwSize) {
    return IXTraceFailure("CIXCommon::SaveToXMLMIX:缓冲区不足");
  }
  std::memcpy(lpszOut, text.data(), static_cast<size_t>(length));
  lpszOut[length] = '\0';
  *pdwSize = static_cast<DWORD>(length);
  return true;
}

// The order of steps matters: the structure is created, then its fields are defined, then rows are
// added, and the closing data comes last. Reset runs before parsing, so a failed load does not
// bring back the earlier content.
bool CIXCommon::LoadFromXMLMIX(bool bKeyed, LPCSTR lpszStruct, LPCSTR lpszText, int nLength) {
  Reset();
  CXML xml("XMLPro", XMLCP_GBK);
  if (!lpszText || nLength < 0 || !xml.ParseBuffer(lpszText, nLength, XMLCP_GBK)) {
    return IXTraceFailure("CIXCommon::LoadFromXMLMIX:读取源缓冲区失败");
  }
  XMLNODE* root = xml.GetRootNode();
  // Both arrays are released after the field definitions are made. Steps in between record failure
  // in ok instead of returning, since an early return would leak them.
  CJsonVariant* infos = CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY);
  CJsonVariant* sequence = CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY);
  for (XMLNODE* node : Children(xml, Child(xml, root, "FieldInfos"), "FieldInfo")) {
    // Entries are positional, without member names, so the order of these adds must match what
    // AddFieldInfosFromJson reads.
    CJsonVariant* entry = CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY);
    // The text is cut to seven characters and the number then narrowed to a WORD, so "70000"
    // becomes 4464. The BYTE fields below work likewise with three characters: "300" becomes 44.
    AddJson(entry, CJsonVariant::NewUInt(static_cast<WORD>(DecimalValue(Attrib(xml, node, "Seq", 8)))));
    AddJson(entry, CJsonVariant::NewString(Attrib(xml, node, "Key", 260).c_str()));
    AddJson(entry, CJsonVariant::NewString(Attrib(xml, node, "Name", 260).c_str()));
    AddJson(entry, CJsonVariant::NewUInt(static_cast<BYTE>(DecimalValue(Attrib(xml, node, "DataType", 4)))));
    AddJson(entry, CJsonVariant::NewUInt(static_cast<BYTE>(DecimalValue(Attrib(xml, node, "DispFlag", 4)))));
    AddJson(entry, CJsonVariant::NewUInt(static_cast<WORD>(DecimalValue(Attrib(xml, node, "ExpType", 8)))));
    AddJson(entry, CJsonVariant::NewUInt(static_cast<BYTE>(DecimalValue(Attrib(xml, node, "ShowFlag", 4)))));
    AddJson(entry, CJsonVariant::NewUInt(static_cast<BYTE>(DecimalValue(Attrib(xml, node, "CacheFlag", 4)))));
    AddJson(infos, entry);
  }
  for (XMLNODE* node : Children(xml, Child(xml, root, "FieldSeqs"), "FieldSeq")) {
    AddJson(sequence, CJsonVariant::NewString(Attrib(xml, node, "Key", 260).c_str()));
  }
  const std::vector<XMLNODE*> rows = Children(xml, Child(xml, root, "Rows"), "Row");
  bool ok = true;
  std::string name = lpszStruct ? lpszStruct : "";
  if (bKeyed) {
    // In the keyed layout an ID in the document overrides lpszStruct, which serves as the
    // fallback.
    const std::string id = Attrib(xml, Child(xml, root, "Struct"), "ID", 260);
    if (!id.empty()) name = id;
  }
  if (!CreateStructAs(name.c_str(), nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, bKeyed ? 0xB12 : 0xB22) ||
      (bKeyed && !InitBuffer())) {
    ok = IXTraceFailure("CIXCommon::LoadFromXMLMIX:创建结构失败");
  }
  // A keyed document may omit FieldSeqs; the columns then come from the field names of the first
  // row alone.
  if (ok && bKeyed && CJsonVariant::GetCount(sequence) == 0 && !rows.empty()) {
    for (XMLNODE* field : Children(xml, Child(xml, rows.front(), "Fields"), "Field")) {
      AddJson(sequence, CJsonVariant::NewString(Attrib(xml, field, "Name", 260).c_str()));
    }
  }
  if (ok) {
    // Full definitions are preferred; without any FieldInfo, the fields are defined by their keys
    // only.
    const bool defined =
        CJsonVariant::GetCount(infos) > 0 ? AddFieldInfosFromJson(infos, sequence) : AddFieldKeysFromJson(sequence);
    if (!defined) ok = IXTraceFailure("CIXCommon::LoadFromXMLMIX:添加字段定义失败");
  }
  CJsonVariant::Release(infos);
  CJsonVariant::Release(sequence);
  for (size_t r = 0; ok && r < rows.size(); ++r) {
    for (XMLNODE* field :
         Children(xml, Child(xml, rows[r], bKeyed ? "Fields" : "FieldValues"), bKeyed ? "Field" : "FieldValue")) {
      const std::string value = Attrib(xml, field, "Value", kMixValueSize);
      // Keyed values are placed by name, so their order within a row is free. Unkeyed values are
      // appended in document order, which must therefore follow the column order.
      if (bKeyed && !SetItemValue(Attrib(xml, field, "Name", 260).c_str(), value.c_str(), false)) {
        ok = IXTraceFailure("CIXCommon::LoadFromXMLMIX:设置字段失败");
        // This leaves only the field loop; ok being false then skips AddEOL and ends the row loop.
        break;
      }
      if (!bKeyed && !AddItemValue(value.c_str(), false)) {
        ok = IXTraceFailure("CIXCommon::LoadFromXMLMIX:添加字段失败");
        break;
      }
    }
    if (ok && !AddEOL()) ok = IXTraceFailure("CIXCommon::LoadFromXMLMIX:添加行结束符失败");
  }
  if (!ok) return false;
  if (bKeyed) {
    if (!SetEOR()) return IXTraceFailure("CIXCommon::LoadFromXMLMIX:添加请求结束符失败");
  } else {
    XMLNODE* header = Child(xml, root, "Header");
    const std::string cookie = Attrib(xml, header, "Cookie", 260);
    const std::string nextPage = Attrib(xml, header, "PageId", 260);
    // The record count comes from the header, not from the rows just added. A missing Header
    // supplies empty texts, and an empty PageId is passed as null.
    if (!SetReturn3(static_cast<int>(DecimalValue(Attrib(xml, header, "ErrNo", 32))),
                    Attrib(xml, header, "ErrInfo", 4096).c_str(),
                    static_cast<int>(DecimalValue(Attrib(xml, header, "RecNum", 32))),
                    reinterpret_cast<const BYTE*>(cookie.data()), static_cast<DWORD>(cookie.size()),
                    nextPage.empty() ? nullptr : nextPage.c_str())) {
      return IXTraceFailure("CIXCommon::LoadFromXMLMIX:设置范围信息失败");
    }
  }
  return FinishLoad();
}
