#pragma once
// The IX field dictionary behind every IX data set: field definitions (id, type, display
// attributes, caption), structs (the ordered field lists of one request or answer; an even
// id is a function's request, id + 1 its answer) and an optional mapper that re-captions,
// derives, reorders and hides fields of registered structs for display.
//
// A field is identified by (struct scope, id): scope 0 is the global definition, any other
// scope a definition that belongs to that one struct.
//
// Building: registration calls, a binary dictionary (ImportFromBuf, what the TC client
// receives per function type) or the dictionary XML (ImportFromXML); a mapper comes from a
// mapper XML file or the binary form. Every operation reports failure by false, -1 or null;
// the reason goes to the IX trace while it is on. Bytes from files and peers are read
// with bounds checks; a failed import keeps what was registered up to the failure.
//
// No locking: one thread builds a dictionary, after which it is only read; data sets keep
// a pointer to it and never free it.

#include "clib/ClibTypes.h"
#include "ix/IXRecords.h"

#include <memory>
#include <vector>

class CTinyXML;
struct TINYNODE;

class CIXDict {
 public:
  static constexpr WORD kDefaultFormat = 4;
  static constexpr int kDefaultCodePage = 936;
  static constexpr int kStampBlockSize = 32;

  CIXDict() : CIXDict(WORD{0}, WORD{0}) {}
  CIXDict(WORD wVersion, WORD wBuild);
  // Build stamp from texts such as "Apr 13 2021" and "09:26:51": the local time with
  // daylight saving off; version word = its high 16 bits, build word = its low 16 bits.
  CIXDict(LPCSTR lpszDate, LPCSTR lpszTime);
  // The same from "2021-04-13 09:26:51"; a malformed text gives time 0.
  explicit CIXDict(LPCSTR lpszTimestamp);
  virtual ~CIXDict();
  CIXDict(const CIXDict&) = delete;
  CIXDict& operator=(const CIXDict&) = delete;

  // Empties fields and structs (and the mapper with bAlsoMapper); stamp, format word and
  // code pages stay.
  void Reset(bool bAlsoMapper);
  // Empties the mapped field infos and structs; the extensible tables stay.
  void ResetMapper();

  // ---- Registration ---------------------------------------------------------------------
  // Up to 100 records enter in input order; larger batches enter in (scope, id) order.
  // Without bReplace a repeated (scope, id) fails the call (a small batch keeps the records
  // before it, a large one keeps nothing).
  bool RegisterFieldInfos(const IXFieldInfo* pInfos, int nCount, bool bReplace);
  bool RegisterStruct(WORD wStructID, const WORD* pFieldIDs, int nCount, bool bReplace);
  // A reference naming an undefined field fails the call and leaves the struct registered
  // with the references before it filled and the rest zero.
  bool RegisterStructAndFields(WORD wStructID, const IXFieldRef* pRefs, int nCount, bool bReplace,
                               bool bAllowEmpty = false);
  // Keeps only complete request/answer pairs and the fields they use.
  bool Compact();

  // ---- Lookups --------------------------------------------------------------------------
  int FindFieldIndex(WORD wScope, WORD wFieldID) const;
  const IXFieldInfo* GetFieldInfo(WORD wScope, WORD wFieldID) const;
  // With bUseMap and mapping on, the mapped field infos are searched first.
  const IXFieldInfo* GetFieldInfo(WORD wScope, WORD wFieldID, bool bUseMap) const;
  const IXFieldInfo* GetFieldInfoById(WORD wFieldID) const;
  const IXFieldInfo* GetMappedFieldInfo(WORD wScope, WORD wFieldID) const;
  int FindStructIndex(WORD wStructID) const;
  const IXStructInfo* GetStructInfo(WORD wStructID) const;
  // The first global record equal in everything but the id (captions compared without
  // regard to case); -1 when none.
  int FindSameGlobalField(const IXFieldInfo& info) const;

  // ---- Struct retrieval for a data set ----------------------------------------------------
  // Copies a struct's references and their column positions (0, 1, 2... for a registered
  // struct; the relocation for a mapped one). pnCount is set even when it exceeds nMax.
  bool GetStructInfoWithMap(WORD wStructID, int nMax, IXFieldRef* pRefs, WORD* pPositions, int* pnCount,
                            bool bUseMap) const;
  bool MapMappedStructInfo(WORD wStructID, int nMax, IXFieldRef* pRefs, WORD* pPositions, int* pnCount) const;
  // Reorders a retrieved struct for display by its extensible struct record; pInfos (by
  // column position of the registered struct, may be null) are rewritten alongside. pInfos
  // must hold an entry for every position in pPositions: mapped positions come from mapper
  // files and peers, so callers check them against their table first.
  bool RemapMappedStructInfo(WORD wStructID, int nMax, IXFieldRef* pRefs, WORD* pPositions, IXFieldInfo* pInfos,
                             int* pnCount) const;

  // ---- Mapper filling -----------------------------------------------------------------------
  void AddMappedFieldInfo(const IXFieldInfo& info);
  void AddMappedStruct(WORD wStructID, const WORD* pFieldIDs, const WORD* pPositions, int nCount);

  // ---- Exchange formats (binary) ------------------------------------------------------------
  // The low 4 bits of wFormat select the layout (0: no format word, flattened fields;
  // 3: global fields, no structs; 4: everything). *pdwUsed = bytes written, 0 on failure.
  bool ExportToBuf(BYTE* pBuffer, DWORD dwSize, WORD wFormat, DWORD* pdwUsed) const;
  bool ExportMapperAndGetUsed(BYTE* pBuffer, DWORD dwSize, WORD wFormat, DWORD* pdwUsed) const;
  // Replaces fields, structs, stamp and mapper. bLegacy: no format word, and repeated
  // field definitions replace earlier ones (what the TC client receives).
  bool ImportFromBuf(const BYTE* pBuffer, DWORD dwLength, bool bLegacy, DWORD* pdwUsed);
  bool ImportFromBuf(const BYTE* pBuffer, DWORD dwLength, bool bLegacy) {
    return ImportFromBuf(pBuffer, dwLength, bLegacy, nullptr);
  }
  bool ImportMapperAndGetUsed(const BYTE* pBuffer, DWORD dwLength, WORD wFormat, DWORD* pdwUsed);

  // ---- Exchange formats (XML) ---------------------------------------------------------------
  bool ExportToXML(LPCSTR lpszPath) const;
  bool ImportFromXML(LPCSTR lpszPath);
  // Reads a mapper XML file; on success mapping is switched to bEnableMapping. A null path
  // only empties the mapper.
  bool LoadMapperFromFile(LPCSTR lpszPath, bool bEnableMapping);

  // ---- State ----------------------------------------------------------------------------------
  WORD GetFormatWord() const { return m_wFormat; }
  WORD GetVersion() const { return m_wVersion; }
  WORD GetBuild() const { return m_wBuild; }
  DWORD GetStampTail() const { return m_dwStampTail; }
  const BYTE* GetStampBlock() const { return m_abStampBlock; }
  int GetLocalCodePage() const { return m_nLocalCodePage; }
  int GetExchangeCodePage() const { return m_nExchangeCodePage; }
  void SetCodePages(int nLocal, int nExchange) {
    m_nLocalCodePage = nLocal;
    m_nExchangeCodePage = nExchange;
  }
  bool IsMappingEnabled() const { return m_bMapping != 0; }
  int GetFieldCount() const { return static_cast<int>(m_aFieldInfo.size()); }
  const IXFieldInfo* GetFieldInfoAt(int nIndex) const;
  int GetStructCount() const { return static_cast<int>(m_aStructs.size()); }
  const IXStructInfo* GetStructInfoAt(int nIndex) const;
  int GetMappedFieldCount() const { return static_cast<int>(m_aMappedFieldInfo.size()); }
  const IXFieldInfo* GetMappedFieldInfoAt(int nIndex) const;
  int GetMappedStructCount() const { return static_cast<int>(m_aMappedStructs.size()); }
  const IXStructInfo* GetMappedStructInfoAt(int nIndex) const;
  const WORD* GetMappedStructPositionsAt(int nIndex) const;
  int GetExtStructCount() const { return static_cast<int>(m_aExtStructs.size()); }
  const IXExtStructInfo* GetExtStructAt(int nIndex) const;
  const std::vector<WORD>& GetExtSequence() const { return m_aExtSequence; }
  const std::vector<IXFieldInfo>& GetExtFieldInfos() const { return m_aExtFieldInfo; }

 private:
  // A struct definition with the references it owns.
  struct StructSlot {
    IXStructInfo info{};
    std::unique_ptr<IXFieldRef[]> refs;
    // Zeroed references; false (reported, count 0) when they cannot be allocated.
    bool Assign(WORD wStructID, int nCount);
  };
  struct MappedSlot {
    StructSlot def;
    std::vector<WORD> positions;
  };
  class BinaryWriter;
  // A mapped field derived from another field: (scope, id) shows the base field's value.
  struct Derivation {
    WORD wScope;
    WORD wID;
    WORD wBase;
  };

  bool RegisterSmallBatch(const IXFieldInfo* pInfos, int nCount, bool bReplace);
  bool RegisterBulk(const IXFieldInfo* pInfos, int nCount, bool bReplace);
  const MappedSlot* FindMappedStruct(WORD wStructID) const;
  const IXExtStructInfo* FindExtStruct(WORD wStructID) const;
  void ConvertDesc(IXFieldInfo& info, bool bToExchange) const;

  bool ExportFields(BinaryWriter& out, DWORD v) const;
  bool ExportStructs(BinaryWriter& out, DWORD v) const;
  bool ImportBody(const BYTE* pBuffer, DWORD dwLength, bool bLegacy, DWORD* pdwUsed);

  bool ImportXmlFields(const CTinyXML& xml, std::vector<LPCSTR>& names);
  bool ImportXmlSessions(const CTinyXML& xml, const std::vector<LPCSTR>& names);
  bool LoadNamesMapper(const CTinyXML& xml, std::vector<Derivation>& derived);
  void LoadOrdersEntry(const CTinyXML& xml, const TINYNODE* node, const std::vector<Derivation>& derived);
  bool LoadOrdersMapper(const CTinyXML& xml, const std::vector<Derivation>& derived);
  bool LoadExtensibleStruct(const CTinyXML& xml, const TINYNODE* node);

  std::vector<IXFieldInfo> m_aFieldInfo;
  std::vector<StructSlot> m_aStructs;
  WORD m_wFormat = kDefaultFormat;
  WORD m_wVersion = 0;
  WORD m_wBuild = 0;
  DWORD m_dwStampTail = 0;
  BYTE m_abStampBlock[kStampBlockSize] = {};
  int m_nLocalCodePage = kDefaultCodePage;
  int m_nExchangeCodePage = kDefaultCodePage;
  BYTE m_bMapping = 0;
  std::vector<IXFieldInfo> m_aMappedFieldInfo;
  std::vector<MappedSlot> m_aMappedStructs;
  std::vector<IXExtStructInfo> m_aExtStructs;
  std::vector<WORD> m_aExtSequence;
  std::vector<IXFieldInfo> m_aExtFieldInfo;
};
