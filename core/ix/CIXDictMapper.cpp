// The mapper XML: re-captioned and derived fields ("NamesMapper"), new column orders
// ("OrdersMapper") and extensible display structs ("Extensible").
#include "ix/CIXDict.h"
#include "ix/CTinyXML.h"
#include "ix/ixfunc.h"

#include <string>
#include <vector>

namespace {

constexpr size_t kMaxDerivations = 512;
constexpr int kMaxMappedFields = 128;

// "Seq": comma-separated decimal ids, blanks before each skipped.
std::vector<WORD> SplitSeq(LPCSTR lpszSeq) {
  // A null list gives no ids. After a trailing comma start equals the length of the text, where
  // substr still works and yields one more, empty part.
  std::vector<WORD> ids;
  if (!lpszSeq) return ids;
  const std::string seq(lpszSeq);
  size_t start = 0;
  for (;;) {
    const size_t comma = seq.find(',', start);
    const std::string part = seq.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    ids.push_back(static_cast<WORD>(IXParseDecimal(part.c_str())));
    if (comma == std::string::npos) return ids;
    start = comma + 1;
  }
}

INT64 NumberOr(const CTinyXML& xml, const TINYNODE* node, LPCSTR lpszName, INT64 nDefault) {
  const LPCSTR value = xml.GetAttrib(node, lpszName);
  return value ? IXParseDecimal(value) : nDefault;
}

bool IsEmptyNamed(const TINYNODE* node, LPCSTR lpszName) {
  return node->nKind == TINYXML_EMPTY && CTinyXML::NameIs(node, lpszName);
}

}  // namespace

// The old mapper is dropped first, and a null path stops there and succeeds. m_bMapping is
// assigned here only after both sections have loaded, so a false return skips that step.
bool CIXDict::LoadMapperFromFile(LPCSTR lpszPath, bool bEnableMapping) {
  ResetMapper();
  if (!lpszPath) return true;
  CTinyXML xml;
  if (!xml.LoadFile(lpszPath)) return IXTraceFailure("CIXDict::LoadMapperFromFile:装载TinyXML文件失败");
  if (xml.FindNode("/IXMapper/Compatible")) {
    std::vector<Derivation> derived;
    // Names go first because LoadNamesMapper fills derived, and LoadOrdersMapper reads it to trace
    // new ids back to registered columns.
    if (!LoadNamesMapper(xml, derived) || !LoadOrdersMapper(xml, derived)) return false;
  }
  if (xml.FindNode("/IXMapper/Extensible")) {
    for (const TINYNODE* node = xml.FindNode("/IXMapper/Extensible/Struct"); node; node = node->pNext) {
      // pNext walks the siblings after the first match, so text and elements of other names turn
      // up here. Both empty and filled Struct elements are accepted.
      if (node->nKind == TINYXML_TEXT || node->nKind == TINYXML_DECLARATION || !CTinyXML::NameIs(node, "Struct"))
        continue;
      if (!LoadExtensibleStruct(xml, node)) return false;
    }
  }
  m_bMapping = bEnableMapping ? 1 : 0;
  return true;
}

// An entry copies the record of its base field, files the copy under its own struct and field id,
// and overrides only what its attributes give. Entries whose base is unknown are skipped.
bool CIXDict::LoadNamesMapper(const CTinyXML& xml, std::vector<Derivation>& derived) {
  for (const TINYNODE* node = xml.FindNode("/IXMapper/Compatible/NamesMapper/Mapper"); node; node = node->pNext) {
    if (!IsEmptyNamed(node, "Mapper")) continue;
    const WORD scope = static_cast<WORD>(NumberOr(xml, node, "StructID", 0));
    const WORD id = static_cast<WORD>(NumberOr(xml, node, "ID", 0));
    // Without DeriveFromID the field is its own base, and the entry only re-captions or hides it.
    const WORD base = static_cast<WORD>(NumberOr(xml, node, "DeriveFromID", id));
    const IXFieldInfo* baseInfo = GetFieldInfo(scope, base);
    if (!baseInfo && scope != 0) baseInfo = GetFieldInfo(0, base);
    if (!baseInfo) continue;
    // ID 900 with DeriveFromID 100 is noted as {scope, 900, 100}. An entry that keeps its base's
    // id is not noted, as it needs no base lookup later.
    if (baseInfo->m_wFieldID != id) {
      if (derived.size() >= kMaxDerivations) return IXTraceFailure("CIXDict::LoadMapperFromFile:基类定义字典数过多");
      derived.push_back(Derivation{scope, id, base});
    }
    IXFieldInfo info = *baseInfo;
    info.m_wStructID = scope;
    info.m_wFieldID = id;
    if (const LPCSTR hidden = xml.GetAttrib(node, "Hidden")) info.m_cHidden = static_cast<BYTE>(IXParseDecimal(hidden));
    if (const LPCSTR name = xml.GetAttrib(node, "Name")) IXSetFieldDesc(info, name);
    AddMappedFieldInfo(info);
  }
  return true;
}

bool CIXDict::LoadOrdersMapper(const CTinyXML& xml, const std::vector<Derivation>& derived) {
  for (const TINYNODE* node = xml.FindNode("/IXMapper/Compatible/OrdersMapper/Mapper"); node; node = node->pNext) {
    if (!IsEmptyNamed(node, "Mapper")) continue;
    const IXStructInfo* def = GetStructInfo(static_cast<WORD>(NumberOr(xml, node, "ID", 0)));
    if (!def) continue;
    // A struct with 128 fields is already refused, so 127 is the most that can be reordered.
    if (def->m_wFieldNum >= kMaxMappedFields) return IXTraceFailure("CIXDict::LoadMapperFromFile:字段数过多");
    LoadOrdersEntry(xml, node, derived);
  }
  return true;
}

// Builds two parallel lists: the ids to show and, for each, its column in the registered struct.
// The struct must exist, since def is used without a null test; LoadOrdersMapper has checked that.
// With columns 100, 101, 102, a field 900 derived from 101 and Seq "900,100", the result is ids
// 900, 100, 102 at positions 1, 0, 2.
void CIXDict::LoadOrdersEntry(const CTinyXML& xml, const TINYNODE* node, const std::vector<Derivation>& derived) {
  const WORD structID = static_cast<WORD>(NumberOr(xml, node, "ID", 0));
  const IXStructInfo* def = GetStructInfo(structID);
  std::vector<bool> taken(def->m_wFieldNum, false);
  std::vector<WORD> ids;
  std::vector<WORD> positions;
  // A derivation made for this struct wins over one made for scope 0.
  auto derivationOf = [&](WORD wID) -> const Derivation* {
    for (WORD scope : {structID, WORD{0}}) {
      for (const Derivation& d : derived) {
        if (d.wScope == scope && d.wID == wID) return &d;
      }
    }
    return nullptr;
  };
  for (WORD v : SplitSeq(xml.GetAttrib(node, "Seq"))) {
    WORD base = v;
    if (const Derivation* d = derivationOf(v)) {
      if (!GetFieldInfo(structID, d->wBase) && !GetFieldInfo(0, d->wBase)) continue;
      base = d->wBase;
    }
    if (base == 0) continue;
    for (WORD k = 0; k < def->m_wFieldNum; ++k) {
      // The column is found by the base id, while the listed id v is what gets stored. Taken
      // columns are passed over, so a repeated id needs a second column with that id or adds
      // nothing.
      if (taken[k] || def->m_pFieldRefs[k].m_wFieldID != base) continue;
      taken[k] = true;
      ids.push_back(v);
      positions.push_back(k);
      break;
    }
  }
  const bool hideOthers = NumberOr(xml, node, "HideOther", 0) != 0;
  for (WORD k = 0; k < def->m_wFieldNum; ++k) {
    if (taken[k]) continue;
    const WORD id = def->m_pFieldRefs[k].m_wFieldID;
    if (hideOthers) {
      const IXFieldInfo* scoped = GetFieldInfo(structID, id);
      // With HideOther set, a column left out of Seq survives only if the lookup under this
      // struct's id gives a record marked hidden.
      if (!scoped || !scoped->m_cHidden) continue;
    }
    ids.push_back(id);
    positions.push_back(k);
  }
  AddMappedStruct(structID, ids.data(), positions.data(), static_cast<int>(ids.size()));
}

// Everything is checked and collected in local lists before the shared arrays change, so a
// rejected struct adds nothing to them.
bool CIXDict::LoadExtensibleStruct(const CTinyXML& xml, const TINYNODE* node) {
  const WORD structID = static_cast<WORD>(NumberOr(xml, node, "ID", 0));
  if (structID == 0) return IXTraceFailure("CIXDict::LoadMapperFromFile:字段ID为0");
  std::vector<WORD> seq;
  for (WORD id : SplitSeq(xml.GetAttrib(node, "Seq"))) {
    if (id != 0) seq.push_back(id);
  }
  if (seq.size() > kMaxMappedFields) return IXTraceFailure("CIXDict::LoadMapperFromFile:字段数目过多");
  if (seq.empty()) return IXTraceFailure("CIXDict::LoadMapperFromFile:字段数为0");
  const bool hideOthers = NumberOr(xml, node, "HideOther", 0) != 0;
  std::vector<IXFieldInfo> fields;
  for (const TINYNODE* child = node->pFirstChild; child; child = child->pNext) {
    if (!IsEmptyNamed(child, "Field")) continue;
    IXFieldInfo info = {};
    info.m_wFieldID = static_cast<WORD>(NumberOr(xml, child, "ID", 0));
    if (info.m_wFieldID == 0) return IXTraceFailure("CIXDict::LoadMapperFromFile:字段ID为0");
    const LPCSTR desc = xml.GetAttrib(child, "Desc");
    IXSetFieldDesc(info, desc ? desc : "");
    info.m_cType = static_cast<BYTE>(NumberOr(xml, child, "Type", QOR_DT_STRING));
    info.m_cAlign = static_cast<BYTE>(NumberOr(xml, child, "Align", QOR_DISP_RIGHT));
    info.m_wWidth = static_cast<WORD>(NumberOr(xml, child, "Width", 32));
    info.m_cHidden = static_cast<BYTE>(NumberOr(xml, child, "Hidden", 0));
    info.m_cCache = static_cast<BYTE>(NumberOr(xml, child, "Cache", 0));
    if (fields.size() >= kMaxMappedFields) return IXTraceFailure("CIXDict::LoadMapperFromFile:字段数目过多");
    fields.push_back(info);
  }
  // The offsets are the array sizes before the appends below, so this step must come first. If
  // m_aExtSequence holds 5 ids and seq has 3, the struct gets start 5 and length 3.
  m_aExtStructs.push_back(IXExtStructInfo{structID, static_cast<DWORD>(m_aExtSequence.size()),
                                          static_cast<DWORD>(seq.size()), static_cast<DWORD>(m_aExtFieldInfo.size()),
                                          static_cast<DWORD>(fields.size()), static_cast<BYTE>(hideOthers ? 1 : 0)});
  m_aExtSequence.insert(m_aExtSequence.end(), seq.begin(), seq.end());
  m_aExtFieldInfo.insert(m_aExtFieldInfo.end(), fields.begin(), fields.end());
  return true;
}
