// The dictionary XML: written with the documents library, read with the IX module's own
// reader (which tells empty elements from elements with content; only empty "field",
// "type" and "align" elements count).
#include "clib/ClibAscii.h"
#include "docs/CXML.h"
#include "ix/CIXDict.h"
#include "ix/CTinyXML.h"
#include "ix/ixfunc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using clib::detail::AsciiLower;

namespace {

constexpr int kMaxNamedValues = 256;
constexpr int kMaxXmlFields = 8192;
constexpr int kMaxXmlStructs = 8192;
constexpr int kMaxStructItems = 1024;

struct NamedValue {
  std::string name;
  BYTE id;
};

// Used for export only; import resolves names through the table in the file it reads.
const NamedValue kTypeNames[] = {{"QOR_DT_CHAR", 1},       {"QOR_DT_SHORT", 2},    {"QOR_DT_LONG", 3},
                                 {"QOR_DT_LONGLONG", 4},   {"QOR_DT_FLOAT", 5},    {"QOR_DT_DOUBLE", 6},
                                 {"QOR_DT_LONGDOUBLE", 7}, {"QOR_DT_DATE", 8},     {"QOR_DT_TIME", 9},
                                 {"QOR_DT_STRING", 10},    {"QOR_DT_MEMO", 11},    {"QOR_DT_BINARY", 12},
                                 {"QOR_DT_RECORDSET", 13}, {"QOR_DT_PASSWORD", 14}};
const NamedValue kAlignNames[] = {{"QOR_DISP_TOP", 0},   {"QOR_DISP_LEFT", 0},    {"QOR_DISP_CENTER", 1},
                                  {"QOR_DISP_RIGHT", 2}, {"QOR_DISP_VCENTER", 4}, {"QOR_DISP_BOTTOM", 8}};

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string DecimalText(long value) { return std::to_string(value); }

// The node found by a path, then its following siblings that are empty elements of a name.
template <class Visit>
bool ForEachEmpty(const CTinyXML& xml, LPCSTR lpszPath, LPCSTR lpszName, Visit visit) {
  // FindNode matches by name alone, so the first node needs the kind test as much as its siblings
  // do. A false from visit ends the walk and becomes the result.
  for (const TINYNODE* node = xml.FindNode(lpszPath); node; node = node->pNext) {
    if (node->nKind == TINYXML_EMPTY && CTinyXML::NameIs(node, lpszName) && !visit(node)) return false;
  }
  return true;
}

// A type or align attribute: a number, else a name from the file's own table.
BYTE NamedOrNumber(LPCSTR lpszValue, const std::vector<NamedValue>& table) {
  // The first character decides: a digit means the value is parsed as a number, other text is
  // looked up without regard to case. Unknown names give 0. If the file's table lists QOR_DT_DATE
  // with id 8, "qor_dt_date" gives 8, the same as "8".
  const std::string value = lpszValue ? lpszValue : "";
  if (!value.empty() && value[0] >= '0' && value[0] <= '9') return static_cast<BYTE>(IXParseDecimal(value.c_str()));
  for (const NamedValue& entry : table) {
    if (SameNoCase(entry.name, value)) return entry.id;
  }
  return 0;
}

// Fails on the 257th entry; the check comes before the push, so the table stays within 256. A
// missing name is kept as an empty string, since std::string cannot be built from null.
bool CollectNames(const CTinyXML& xml, LPCSTR lpszPath, LPCSTR lpszName, std::vector<NamedValue>& out) {
  return ForEachEmpty(xml, lpszPath, lpszName, [&](const TINYNODE* node) {
    if (static_cast<int>(out.size()) >= kMaxNamedValues) return false;
    const LPCSTR name = xml.GetAttrib(node, "name");
    out.push_back(NamedValue{name ? name : "", static_cast<BYTE>(IXParseDecimal(xml.GetAttrib(node, "id")))});
    return true;
  });
}

// Packs the major number into the low byte and the hundredths into the high byte: "1.05" gives 5 *
// 256 + 1 = 1281, and "1.5" gives minor 50, not 5. ExportToXML undoes this with its two-digit
// format.
WORD VersionWordOf(LPCSTR lpszText) {
  if (!lpszText) return 0;
  double value = std::strtod(lpszText, nullptr);
  // The test is negated so that NaN also becomes 0, and the range keeps the cast to DWORD below
  // defined.
  if (!(value >= 0 && value < 4294967296.0)) value = 0;
  const double whole = std::floor(value);
  const DWORD major = static_cast<DWORD>(whole) & 0xFF;
  // Rounding matters because a decimal fraction times 100 can land just below the whole number.
  const DWORD minor = static_cast<DWORD>(std::lround((value - whole) * 100));
  return static_cast<WORD>((minor * 256 + major) & 0xFFFF);
}

}  // namespace

// Writes the version, the type and align tables, the fields and the structs in the element layout
// ImportFromXML reads. Fields carry type and align as numbers, which NamedOrNumber accepts without
// the tables.
bool CIXDict::ExportToXML(LPCSTR lpszPath) const {
  CXML doc("root", XMLCP_GBK);
  static const char kSkeleton[] = "<root></root>";
  if (!lpszPath || !doc.ParseBuffer(kSkeleton, static_cast<int>(sizeof(kSkeleton)), XMLCP_GBK))
    return IXTraceFailure("CIXDict::ExportToXML:装载TinyXML文件失败");
  char version[16];
  std::snprintf(version, sizeof(version), "%d.%02d", m_wVersion & 0xFF, m_wVersion >> 8);
  doc.SetNodeTextByPath("root/version", version);
  doc.SetNodeTextByPath("root/buildno", DecimalText(m_wBuild).c_str());

  auto append = [&doc](XMLNODE* parent, LPCSTR name) {
    return doc.InsertChildNode(parent, name, XMLNODE_EMPTY, XMLINSERT_FIND | XMLINSERT_ALWAYS);
  };
  XMLNODE* types = doc.CreateNodeByPath("root/types", XMLNODE_ELEMENT, XMLINSERT_FIND);
  for (const NamedValue& type : kTypeNames) {
    XMLNODE* node = append(types, "type");
    doc.SetAttribValueByName(node, "id", DecimalText(type.id).c_str());
    doc.SetAttribValueByName(node, "name", type.name.c_str());
  }
  XMLNODE* aligns = doc.CreateNodeByPath("root/aligns", XMLNODE_ELEMENT, XMLINSERT_FIND);
  for (const NamedValue& align : kAlignNames) {
    XMLNODE* node = append(aligns, "align");
    doc.SetAttribValueByName(node, "id", DecimalText(align.id).c_str());
    doc.SetAttribValueByName(node, "name", align.name.c_str());
  }
  XMLNODE* fields = doc.CreateNodeByPath("root/fields", XMLNODE_ELEMENT, XMLINSERT_FIND);
  for (const IXFieldInfo& info : m_aFieldInfo) {
    XMLNODE* node = append(fields, "field");
    doc.SetAttribValueByName(node, "id", DecimalText(info.m_wFieldID).c_str());
    // The name is written empty. ImportXmlSessions passes over empty names, and the items written
    // below refer to fields by id.
    doc.SetAttribValueByName(node, "name", "");
    doc.SetAttribValueByName(node, "desc", std::string(IXFieldDesc(info)).c_str());
    doc.SetAttribValueByName(node, "type", DecimalText(info.m_cType).c_str());
    doc.SetAttribValueByName(node, "align", DecimalText(info.m_cAlign).c_str());
    doc.SetAttribValueByName(node, "width", DecimalText(info.m_wWidth).c_str());
    doc.SetAttribValueByName(node, "hidden", DecimalText(info.m_cHidden).c_str());
    doc.SetAttribValueByName(node, "cache", DecimalText(info.m_cCache).c_str());
    doc.SetAttribValueByName(node, "structid", DecimalText(info.m_wStructID).c_str());
  }

  // Request/answer pairs in order of first appearance.
  struct Pair {
    WORD wBase;
    const StructSlot* pRequest;
    const StructSlot* pResponse;
  };
  std::vector<Pair> pairs;
  for (const StructSlot& slot : m_aStructs) {
    // Clearing the lowest bit gives both halves the same key: 100 and 101 share base 100, with the
    // even id as request and the odd one as response.
    const WORD base = static_cast<WORD>(slot.info.m_wStructID & ~1u);
    auto it = std::find_if(pairs.begin(), pairs.end(), [base](const Pair& p) { return p.wBase == base; });
    if (it == pairs.end()) it = pairs.insert(pairs.end(), Pair{base, nullptr, nullptr});
    (slot.info.m_wStructID & 1 ? it->pResponse : it->pRequest) = &slot;
  }
  XMLNODE* sessions = doc.CreateNodeByPath("root/sessions", XMLNODE_ELEMENT, XMLINSERT_FIND);
  for (const Pair& pair : pairs) {
    XMLNODE* session = doc.InsertChildNode(sessions, "session", XMLNODE_ELEMENT, XMLINSERT_FIND | XMLINSERT_ALWAYS);
    for (const StructSlot* slot : {pair.pRequest, pair.pResponse}) {
      // A pair may have just one half; no element is written for the other.
      if (!slot) continue;
      XMLNODE* def = doc.InsertChildNode(session, slot == pair.pRequest ? "request" : "response", XMLNODE_ELEMENT,
                                         XMLINSERT_FIND | XMLINSERT_ALWAYS);
      doc.SetAttribValueByName(def, "id", DecimalText(slot->info.m_wStructID).c_str());
      doc.SetAttribValueByName(def, "name", "");
      for (WORD i = 0; i < slot->info.m_wFieldNum; ++i) {
        doc.SetAttribValueByName(append(def, "item"), "id", DecimalText(slot->refs[i].m_wFieldID).c_str());
      }
    }
  }
  if (!doc.SaveFile(lpszPath, nullptr, XMLCP_GBK, XMLCP_GBK))
    return IXTraceFailure("CIXDict::ExportToXML:装载XML文件失败");
  return true;
}

// Version, build and stamp are zeroed and Reset is called before the file is opened, so a failed
// load does not bring the earlier values back.
bool CIXDict::ImportFromXML(LPCSTR lpszPath) {
  m_wVersion = 0;
  m_wBuild = 0;
  m_dwStampTail = 0;
  Reset(true);
  CTinyXML xml;
  if (!xml.LoadFile(lpszPath)) return IXTraceFailure("CIXDict::ImportFromXML:装载TinyXML文件失败");
  m_wVersion = VersionWordOf(xml.GetText("root/version"));
  m_wBuild = static_cast<WORD>(IXParseDecimal(xml.GetText("root/buildno")));
  // The names point into the text held by xml, so xml must outlive them.
  std::vector<LPCSTR> names;
  // Fields must come first, because sessions resolve their references against the registered
  // fields and the names list.
  return ImportXmlFields(xml, names) && ImportXmlSessions(xml, names);
}

// Reads the file's type and align tables first, since fields may use those names, then gathers the
// fields and registers them in one call. names gets one entry per field, in the same order.
bool CIXDict::ImportXmlFields(const CTinyXML& xml, std::vector<LPCSTR>& names) {
  std::vector<NamedValue> types;
  std::vector<NamedValue> aligns;
  if (!CollectNames(xml, "root/types/type", "type", types))
    return IXTraceFailure("CIXDict::ImportFromXML:定义的类型太多");
  if (!CollectNames(xml, "root/aligns/align", "align", aligns))
    return IXTraceFailure("CIXDict::ImportFromXML:定义的对齐方式太多");
  std::vector<IXFieldInfo> fields;
  const bool withinLimit = ForEachEmpty(xml, "root/fields/field", "field", [&](const TINYNODE* node) {
    if (static_cast<int>(fields.size()) >= kMaxXmlFields) return false;
    IXFieldInfo info = {};
    info.m_wFieldID = static_cast<WORD>(IXParseDecimal(xml.GetAttrib(node, "id")));
    info.m_cType = NamedOrNumber(xml.GetAttrib(node, "type"), types);
    info.m_cAlign = NamedOrNumber(xml.GetAttrib(node, "align"), aligns);
    info.m_wWidth = static_cast<WORD>(IXParseDecimal(xml.GetAttrib(node, "width")));
    const LPCSTR desc = xml.GetAttrib(node, "desc");
    IXSetFieldDesc(info, desc ? desc : "");
    info.m_cHidden = static_cast<BYTE>(IXParseDecimal(xml.GetAttrib(node, "hidden")));
    info.m_cCache = static_cast<BYTE>(IXParseDecimal(xml.GetAttrib(node, "cache")));
    info.m_wStructID = static_cast<WORD>(IXParseDecimal(xml.GetAttrib(node, "structid")));
    fields.push_back(info);
    const LPCSTR name = xml.GetAttrib(node, "name");
    // Pushed even when the attribute is absent, or later names would slip to the wrong field
    // index.
    names.push_back(name ? name : "");
    return true;
  });
  if (!withinLimit) return IXTraceFailure("CIXDict::ImportFromXML:字段数超过8192个");
  if (!fields.empty() && !RegisterFieldInfos(fields.data(), static_cast<int>(fields.size()), false))
    return IXTraceFailure("CIXDict::ImportFromXML:登记字段结构发生异常");
  return true;
}

// Works in passes: collect the definitions, check their struct ids, then resolve and register them
// one by one. A bad struct id thus stops the import before any struct is registered, while a bad
// field reference stops it after the earlier ones have been.
bool CIXDict::ImportXmlSessions(const CTinyXML& xml, const std::vector<LPCSTR>& names) {
  std::vector<const TINYNODE*> defs;
  for (const TINYNODE* node = xml.FindNode("root/sessions/session"); node; node = node->pNext) {
    // An empty session element has no definitions and is skipped.
    if (node->nKind != TINYXML_ELEMENT || !CTinyXML::NameIs(node, "session")) continue;
    for (LPCSTR part : {"request", "response"}) {
      if (const TINYNODE* def = xml.FindChild(node, part)) defs.push_back(def);
    }
    if (static_cast<int>(defs.size()) > kMaxXmlStructs)
      return IXTraceFailure("CIXDict::ImportFromXML:结构数超过8192个");
  }
  std::vector<WORD> ids;
  for (const TINYNODE* def : defs) {
    const INT64 id = IXParseDecimal(xml.GetAttrib(def, "id"));
    // Checked before narrowing, so 65537 is refused instead of turning into 1.
    if (id <= 0 || id > 0xFFFF) return false;
    ids.push_back(static_cast<WORD>(id));
  }
  // References name fields by id, or (when not a number) by the field's "name".
  auto resolve = [&](LPCSTR value) -> WORD {
    // 0 stands for an unresolved reference, which the loop below treats as an error.
    if (!value || !*value) return 0;
    if (*value >= '0' && *value <= '9') return static_cast<WORD>(IXParseDecimal(value));
    for (size_t i = 0; i < names.size(); ++i) {
      // The index in names is used as the index in the dictionary, so this depends on registration
      // keeping the fields in file order.
      if (*names[i] && SameNoCase(names[i], value)) return GetFieldInfoAt(static_cast<int>(i))->m_wFieldID;
    }
    return 0;
  };
  for (size_t d = 0; d < defs.size(); ++d) {
    std::vector<IXFieldRef> refs;
    for (const TINYNODE* child = defs[d]->pFirstChild; child; child = child->pNext) {
      // Children of every kind count toward the limit, since each must yield a reference; 1024
      // pass and one more fails.
      if (static_cast<int>(refs.size()) >= kMaxStructItems)
        return IXTraceFailure("CIXDict::ImportFromXML:请求或应答的字段数超过1024个");
      // A text child is itself the reference, as is the name of an element other than item; only
      // item uses its id attribute.
      LPCSTR value = child->lpszName;
      if (child->nKind != TINYXML_TEXT && CTinyXML::NameIs(child, "item")) value = xml.GetAttrib(child, "id");
      const WORD id = resolve(value);
      if (id == 0) return IXTraceFailure("CIXDict::ImportFromXML:至少有一个功能引用了不存在的字段ID");
      refs.push_back(IXFieldRef{0, id, 0});
    }
    // A definition without children is registered too, with null and a count of 0.
    if (!RegisterStructAndFields(ids[d], refs.empty() ? nullptr : refs.data(), static_cast<int>(refs.size()), false,
                                 true))
      return IXTraceFailure("CIXDict::ImportFromXML:注册请求的字段集异常");
  }
  return true;
}
