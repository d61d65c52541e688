#pragma once
// One IX data set: a single table (request, answer or record set) of one dictionary struct,
// held as IX text in one byte buffer. The same object builds a request or an answer in place
// and reads a received one without copying it.
//
// Layout of the text: an optional version line (package options and struct name, see
// IXVersionLine), the
// return line of an answer, the field tag line, then rows of "|"-ended values, optionally
// followed by an attachment trailer. Values pass the value codec (escaping always; cipher
// and base64 for secure values). A received text is bounded by its used length throughout:
// every value, line and header is located by searching the used bytes only.
//
// Failures are reported by results and by GetLastError/GetFatalError; a fatal error latches
// and blocks writing until the next binding, Reset, ClearBuffer or CommitOrRestore. No
// locking: one thread at a time uses a data set. Dictionary, cache and cookie buffer are
// borrowed and must outlive the data set.

#include "clib/ClibTypes.h"
#include "ix/IXRecords.h"

#include <memory>
#include <string>

class CIXDict;
class CJsonVariant;
class TClibStr;
class CWtCache;
class CWtCookies;

// Creation options.
constexpr DWORD IXCREATE_NAKED = 0x00;
constexpr DWORD IXCREATE_READ = 0x01;
constexpr DWORD IXCREATE_WRITE = 0x02;
constexpr DWORD IXCREATE_GROWABLE = 0x10;
constexpr DWORD IXCREATE_HEXESCAPE = 0x20;

// Package options.
constexpr DWORD IXPKGOPT_VERSION_MASK = 0x0F;
constexpr DWORD IXPKGOPT_KIND_MASK = 0xF0;
constexpr DWORD IXPKGOPT_REQUEST = 0x10;
constexpr DWORD IXPKGOPT_ANSWER = 0x20;
constexpr DWORD IXPKGOPT_RECORDSET = 0x30;
constexpr DWORD IXPKGOPT_HEADED = 0x100;
constexpr DWORD IXPKGOPT_KEYS = 0x200;
constexpr DWORD IXPKGOPT_FIELDINFOS = 0x400;
constexpr DWORD IXPKGOPT_DYNAMIC = 0x800;
constexpr DWORD IXPKGOPT_LF = 0x1000;
constexpr DWORD IXPKGOPT_CR = 0x2000;
constexpr DWORD IXPKGOPT_UTF8 = 0x4000;

class CIXCommon {
 public:
  static constexpr int kMaxFields = 128;
  static constexpr DWORD kKeyAreaSize = 2048;
  static constexpr DWORD kMaxGrowth = 1048576;
  static constexpr WORD kNoColumn = 0xFFFF;
  // Room for one value in the JSON and XML renderings, its NUL included.
  static constexpr WORD kMixValueSize = 2048;

  CIXCommon(CIXDict* pDict, CWtCache* pCache);
  CIXCommon(CIXDict* pDict, BYTE* pCookies, DWORD dwCookieCapacity, DWORD dwCookieUsed);
  virtual ~CIXCommon();
  CIXCommon(const CIXCommon&) = delete;
  CIXCommon& operator=(const CIXCommon&) = delete;

  void Reset();
  void SetDict(CIXDict* pDict) { m_pDict = pDict; }
  CIXDict* GetDict() const { return m_pDict; }
  void SetCache(CWtCache* pCache) { m_pCache = pCache; }
  CWtCache* GetCache() const { return m_pCache; }
  void SetCookies(BYTE* pBuffer, DWORD dwCapacity, DWORD dwUsed);

  // ---- Binding ----------------------------------------------------------------------------
  bool CreateStructAs(LPCSTR lpszName, BYTE* pBuffer, DWORD dwUsed, DWORD dwCapacity, DWORD dwCreate, DWORD dwPkg);
  bool CreateStructAs(WORD wStructID, BYTE* pBuffer, DWORD dwUsed, DWORD dwCapacity, DWORD dwCreate, DWORD dwPkg);
  bool CreateStructToNodeWrite(LPCSTR lpszName, BYTE* pBuffer, DWORD dwCapacity);
  bool CreateStructToNodeWrite(WORD wStructID, BYTE* pBuffer, DWORD dwCapacity);
  bool CreateStructToNodeRead(LPCSTR lpszName, const BYTE* pBuffer, DWORD dwLength);
  bool CreateStructToNodeRead(WORD wStructID, const BYTE* pBuffer, DWORD dwLength);
  bool CreateStructToHostRead(LPCSTR lpszName, const BYTE* pBuffer, DWORD dwLength);
  bool CreateStructToHostRead(WORD wStructID, const BYTE* pBuffer, DWORD dwLength);
  bool CreateStructToHostWrite(LPCSTR lpszName, BYTE* pBuffer, DWORD dwCapacity, DWORD dwRequestOptions,
                               bool bUseDictionary);
  bool CreateStructToHostWrite(WORD wStructID, BYTE* pBuffer, DWORD dwCapacity, DWORD dwRequestOptions,
                               bool bUseDictionary);
  bool CreateStructToRSWrite(LPCSTR lpszName, BYTE* pBuffer, DWORD dwCapacity, bool bInherit, CIXCommon* pParent);
  bool CreateStructToRSWrite(WORD wStructID, BYTE* pBuffer, DWORD dwCapacity, bool bInherit, CIXCommon* pParent);
  bool CreateStructToRSRead(LPCSTR lpszName, const BYTE* pBuffer, DWORD dwLength, bool bInherit, CIXCommon* pParent);
  bool CreateStructToRSRead(WORD wStructID, const BYTE* pBuffer, DWORD dwLength, bool bInherit, CIXCommon* pParent);
  bool CreateStructNaked(const BYTE* pBuffer, DWORD dwLength);

  bool ModifyCreateOpt(DWORD dwSet, DWORD dwClear);
  bool ModifyPkgOpt(DWORD dwSet, DWORD dwClear);
  DWORD GetCreateOpt() const { return m_dwCreateOpt; }
  DWORD GetPkgOpt() const { return m_dwPkgOpt; }
  LPCSTR GetStructName() const { return m_szStructName; }

  // ---- Columns ----------------------------------------------------------------------------
  WORD GetFieldNum() const;
  WORD GetFieldIDAt(int nColumn) const;
  LPCSTR GetFieldKeyAt(int nColumn) const;
  const IXFieldInfo* GetFieldInfoAt(int nColumn) const;
  WORD GetFieldAliasAt(int nColumn) const;
  const IXFieldInfo* GetFieldInfoByID(WORD wFieldID) const;
  WORD GetExtIndexByID(WORD wFieldID) const;
  WORD GetExtIndexByKey(LPCSTR lpszKey) const;
  bool ExtIndex2PhyIndex(int nColumn, WORD* pwPosition) const;
  bool AddField(LPCSTR lpszKey);
  bool AddFieldAsKey(DWORD dwNumber);
  bool AddField(WORD wFieldID, LPCSTR lpszKey, WORD wAlias);
  bool AddField(const IXFieldInfo* pInfo, LPCSTR lpszKey, WORD wAlias);

  // ---- Buffer -----------------------------------------------------------------------------
  const BYTE* GetIXBuffer() const { return m_pBuffer; }
  DWORD GetIXLength() const { return m_dwUsed; }
  DWORD GetIXSize() const { return m_dwUsed + 1; }
  DWORD GetIXCapacity() const { return m_dwCapacity; }
  DWORD GetFatalError() const { return m_dwFatalError; }
  DWORD GetLastError() const { return m_dwLastError; }
  bool InitBuffer();
  bool EnsureBuffer(DWORD dwNeeded);
  bool InsertToBuffer(DWORD dwOffset, const void* pBytes, DWORD dwLength);
  bool ReplaceToBuffer(DWORD dwStart, DWORD dwEnd, const void* pBytes, DWORD dwLength);
  bool ClearBuffer();

  // ---- Lines and cursor ---------------------------------------------------------------------
  int GetHeaderLineCount() const;
  int GetFieldTagLineNo() const;
  int GetReturnLineNo() const;
  int GetLineOffset(int nLine) const;
  const BYTE* GetLinePtr(int nLine) const;
  int GetLineLength(int nLine) const;
  DWORD GetRowsEnd() const;
  DWORD GetTrailerSize() const;
  bool IsRowsEmpty() const;
  const BYTE* GetContentPtr() const;
  DWORD GetContentLength() const;
  DWORD GetRowNum() const;
  DWORD GetLineCount() const;
  bool HardSeekTo(int nLine);
  bool HardSeekToNext();
  bool MoveToLine(int nRow);
  bool MoveNext() { return HardSeekToNext(); }
  bool HasMoreRows() const { return m_pBuffer && m_dwCursor < GetRowsEnd(); }
  DWORD GetCursor() const { return m_dwCursor; }
  int GetReturnNo() const;
  bool FindFieldByPhyIndex(int nPosition, DWORD* pdwStart, DWORD* pdwEnd, int nLineOffset) const;

  // ---- Value pipeline -----------------------------------------------------------------------
  bool IXTryEncode(const BYTE* pValue, WORD wLength, bool bEncipher, bool bBase64, bool bConvert, LPSTR lpszOut,
                   DWORD dwCapacity, DWORD* pdwWritten, DWORD* pdwNeeded, DWORD* pdwFailKind) const;
  bool IXEncode(const BYTE* pValue, WORD wLength, bool bEncipher, bool bBase64, bool bConvert, LPSTR lpszOut,
                DWORD dwCapacity, DWORD* pdwWritten);
  bool IXDecode(const BYTE* pEncoded, DWORD dwLength, bool bDecipher, bool bBase64, bool bConvert, BYTE* pOut,
                WORD wCapacity, DWORD* pdwWritten) const;
  bool GetItemRawBinaryValueByPhyIndex(int nPosition, WORD wCapacity, BYTE* pOut, DWORD* pdwLength, bool bDecipher,
                                       bool bBase64, int nLineOffset, bool bConvert) const;
  LPSTR GetLineItemValue(int nPosition, LPSTR lpszOut, WORD wCapacity, bool bSecure, int nLineOffset,
                         bool bConvert) const;
  int ConvertCodePage(LPSTR lpszBuffer, int nLength, int nCapacity, bool bToLocal) const;

  // ---- Writing requests -----------------------------------------------------------------------
  bool SetItemValue(WORD wFieldID, LPCSTR lpszValue, bool bSecure = false);
  bool SetItemValue(LPCSTR lpszKey, LPCSTR lpszValue, bool bSecure = false);
  bool SetItemValue4X(WORD wFieldID, LPCSTR lpszValue, bool b4X);
  bool SetItemValue4X(LPCSTR lpszKey, LPCSTR lpszValue, bool b4X);
  bool SetItemFlagValue(WORD wFieldID, DWORD dwValue);
  bool SetItemFlagValue(LPCSTR lpszKey, DWORD dwValue);
  bool SetItemLongValue(WORD wFieldID, LONG nValue);
  bool SetItemLongValue(LPCSTR lpszKey, LONG nValue);
  bool SetItemBinaryValue(WORD wFieldID, const void* pValue, WORD wLength, bool bEncipher, bool bBase64);
  bool SetItemBinaryValue(LPCSTR lpszKey, const void* pValue, WORD wLength, bool bEncipher, bool bBase64);
  bool SetItemIXCommonValue(WORD wFieldID, const CIXCommon* pNested);
  bool SetItemIXCommonValue(LPCSTR lpszKey, const CIXCommon* pNested);
  bool SetItemRawBinaryValueByID(WORD wFieldID, const void* pValue, WORD wLength, bool bEncipher, bool bBase64,
                                 bool bConvert);
  bool SetItemRawBinaryValueByKey(LPCSTR lpszKey, const void* pValue, WORD wLength, bool bEncipher, bool bBase64,
                                  bool bConvert);
  bool SetItemRawBinaryValueByExtIndex(int nColumn, const void* pValue, WORD wLength, bool bEncipher, bool bBase64,
                                       bool bConvert);
  bool InitLineStruct();
  bool SetCacheAndCookiesItems();
  bool AddEOL();
  bool AddEOLTag();
  bool SetEOR();
  bool SetAttachAndEOR(const void* pAttach, DWORD dwLength);
  bool AddAttach(const void* pAttach, DWORD dwLength);
  bool AddVerTag();
  bool AddFieldTag(DWORD dwOffset);

  // ---- Writing answers ------------------------------------------------------------------------
  bool AddItemValue(LPCSTR lpszValue, bool bSecure = false);
  bool AddItemValue4X(LPCSTR lpszValue, bool b4X);
  bool AddItemFlagValue(DWORD dwValue);
  bool AddItemLongValue(LONG nValue);
  bool AddItemBinaryValue(const void* pValue, WORD wLength, bool bEncipher, bool bBase64);
  bool AddItemIXCommonValue(const CIXCommon* pNested, bool bTextOnly);
  bool AddItemRawBinaryValue(const void* pValue, WORD wLength, bool bEncipher, bool bBase64, bool bConvert);
  bool SetReturn(int nCode, LPCSTR lpszMessage, int nTotal);
  bool SetReturn2(int nCode, LPCSTR lpszMessage, int nTotal, const CWtCookies* pCookies, LPCSTR lpszNextPage);
  bool SetReturn3(int nCode, LPCSTR lpszMessage, int nTotal, const BYTE* pCookies, DWORD dwCookieLength,
                  LPCSTR lpszNextPage);
  bool SetAttachAndReturn(int nCode, LPCSTR lpszMessage, int nTotal, const BYTE* pCookies, DWORD dwCookieLength,
                          LPCSTR lpszNextPage, const void* pAttach, WORD wLength);
  DWORD GetRestorePoint() const { return m_dwFatalError ? 0xFFFFFFFFu : m_dwUsed; }
  bool IsNearlyFull() const { return m_dwFatalError != 0 || m_dwUsed + 1024 >= m_dwCapacity; }
  bool CommitOrRestore(DWORD dwPoint);

  // ---- Reading ----------------------------------------------------------------------------------
  const BYTE* GetAttachPtr() const;
  DWORD GetAttachLen() const;
  DWORD GetAttachSize() const { return GetAttachLen(); }
  bool GetItemRawBinaryValueByExtIndex(int nColumn, BYTE* pOut, WORD wCapacity, DWORD* pdwLength, bool bDecipher,
                                       bool bBase64, int nLine, bool bConvert) const;
  bool GetItemRawBinaryValue(int nColumn, BYTE* pOut, WORD wCapacity, DWORD* pdwLength, bool bDecipher, bool bBase64,
                             int nLine = -1) const;
  bool GetItemRawBinaryValueFromID(WORD wFieldID, BYTE* pOut, WORD wCapacity, DWORD* pdwLength, bool bDecipher,
                                   bool bBase64, int nLine = -1, bool bConvert = false) const;
  bool GetItemRawBinaryValueFromKey(LPCSTR lpszKey, BYTE* pOut, WORD wCapacity, DWORD* pdwLength, bool bDecipher,
                                    bool bBase64, int nLine = -1, bool bConvert = false) const;
  LPSTR GetItemValue(int nColumn, LPSTR lpszOut, WORD wCapacity, bool bSecure = false, int nLine = -1) const;
  LPSTR GetItemValueFromID(WORD wFieldID, LPSTR lpszOut, WORD wCapacity, bool bSecure = false, int nLine = -1) const;
  LPSTR GetItemValueFromKey(LPCSTR lpszKey, LPSTR lpszOut, WORD wCapacity, bool bSecure = false, int nLine = -1) const;
  LPSTR GetItemValueEx(int nColumn, LPSTR lpszOut, WORD wCapacity, bool bSecure, int nLine, bool bConvert) const;
  LPSTR GetItemValue4X(int nColumn, LPSTR lpszOut, WORD wCapacity, bool b4X) const;
  LPSTR GetItemValue4XFromID(WORD wFieldID, LPSTR lpszOut, WORD wCapacity, bool b4X) const;
  LPSTR GetItemValue4XFromKey(LPCSTR lpszKey, LPSTR lpszOut, WORD wCapacity, bool b4X) const;
  BYTE GetItemByteValue(int nColumn, int nLine = -1) const;
  BYTE GetItemByteValueFromID(WORD wFieldID, int nLine = -1) const;
  BYTE GetItemByteValueFromKey(LPCSTR lpszKey, int nLine = -1) const;
  LONG GetItemLongValue(int nColumn, int nLine = -1) const;
  LONG GetItemLongValueFromID(WORD wFieldID, int nLine = -1) const;
  LONG GetItemLongValueFromKey(LPCSTR lpszKey, int nLine = -1) const;
  LPSTR GetErrmsg(LPSTR lpszOut, WORD wCapacity) const;
  int GetTotalReturn() const;
  LPSTR GetCookies(LPSTR lpszOut, WORD wCapacity) const;
  LPSTR GetNextPageID(LPSTR lpszOut, WORD wCapacity) const;
  bool GetItemIXCommonValue(WORD wColumn, WORD wStructID, bool bInherit, CIXCommon* pTarget) const;
  bool GetItemIXCommonValueFromID(WORD wFieldID, WORD wStructID, bool bInherit, CIXCommon* pTarget) const;
  bool GetItemIXCommonValueFromKey(LPCSTR lpszKey, WORD wStructID, bool bInherit, CIXCommon* pTarget) const;
  static void FreeBuffer(CIXCommon* pTarget);
  bool ConvertMatrix();

  // ---- MIX, MOBIX and IX conversions --------------------------------------------------------
  // Each loader starts from the reset state and ends in reading mode (the MIX request form
  // stays in writing mode). The MIX answer form reads the caller's text in place: it must
  // outlive the data set. Savers write nothing unless the whole text fits.
  bool LoadFromMOBIX(bool bRequest, LPCSTR lpszStruct, LPCSTR lpszText, DWORD dwLength);
  bool LoadFromMIX(bool bRequest, LPCSTR lpszStruct, LPCSTR lpszText, DWORD dwLength);
  bool LoadFromIX(bool bRequest, CIXDict* pDict, WORD wStructID, LPCSTR lpszText, DWORD dwLength);
  bool SaveToMOBIX(bool bRequest, LPSTR lpszOut, DWORD* pdwSize);
  bool SaveToMIX(LPSTR lpszOut, DWORD* pdwSize) const;
  bool SaveToIX(bool bRequest, CIXDict* pDict, WORD wStructID, LPSTR lpszOut, DWORD* pdwSize);
  static bool IsSecureFieldID(WORD wFieldID);

  // ---- JSONMIX ------------------------------------------------------------------------------
  // Positional layout (bKeyed false): [header, field keys, field infos, rows...], loads as
  // an answer. Keyed layout: one object per row with "@PRONAME", "@FIELDSEQ" and
  // "@FIELDINFO" markers, loads as a request. Both saves read in reading mode.
  bool SaveToJSONMIX(bool bKeyed, LPCSTR lpszStruct, LPSTR lpszOut, DWORD* pdwSize);
  bool SaveToJSONMIX(bool bKeyed, LPCSTR lpszStruct, TClibStr& strOut);
  bool LoadFromJSONMIX(bool bKeyed, LPCSTR lpszStruct, LPCSTR lpszText, int nLength);
  bool AddFieldInfosFromJson(CJsonVariant* pInfos, CJsonVariant* pSequence);
  bool AddFieldKeysFromJson(CJsonVariant* pSequence);
  bool AddFieldKeysFromJsonObject(CJsonVariant* pObject);

  // ---- XMLMIX -------------------------------------------------------------------------------
  // The XML twin of JSONMIX: "Header" (positional) or "Struct" (keyed), "FieldSeqs",
  // "FieldInfos" and "Rows" under the root. Values are read by column, so sets without keys
  // or with keys equal but for case keep their values.
  bool SaveToXMLMIX(bool bKeyed, LPCSTR lpszUnused, LPSTR lpszOut, DWORD* pdwSize);
  bool LoadFromXMLMIX(bool bKeyed, LPCSTR lpszStruct, LPCSTR lpszText, int nLength);

  // ---- Answer cache, cookies, page merging -------------------------------------------------
  // Cache fields of the current row and the return line's cookies go into the field cache
  // and the cookie buffer (records of id, length, value; little-endian). bRepeat skips an id
  // already in the cookie buffer instead of failing.
  bool SaveCache() { return SaveCacheFields(false); }
  bool SaveCacheFields(bool bRepeat);
  bool SaveCookiesFields(bool bRepeat);
  bool LoadCookiesFromReturn() { return SaveCookiesFields(false); }
  DWORD GetCookieUsed() const { return m_dwCookieUsed; }
  // Merges this answer page into a buffer of earlier pages: the newest first line, then all
  // rows in arrival order, then all attachments under one trailer.
  DWORD GetMergeSize(DWORD dwSize) const { return dwSize + m_dwUsed + 3; }
  bool MergeTo(BYTE* pMerged, DWORD dwCapacity, DWORD* pdwSize) const;
  // MergeTo on a merged text that starts at *pdwOffset in the buffer, whose result may start
  // elsewhere in it (the new offset comes back): the rows merged before stay where they are,
  // so a page costs about its own bytes instead of the whole text. Same text, size, failures
  // and capacity need as MergeTo (capacity counted from the buffer's start).
  bool MergeToMovable(BYTE* pBuffer, DWORD dwCapacity, DWORD* pdwOffset, DWORD* pdwSize) const;
  LPCSTR GetMatrixValue(DWORD dwRow, DWORD dwColumn) const;
  DWORD GetMatrixRows() const { return m_dwMatrixRows; }

 private:
  struct ColumnRef {
    WORD wScope;
    WORD wFieldID;
    WORD wAlias;
  };

  void ClearColumns();
  bool Initialised() const { return m_bInitialised != 0; }
  DWORD AccessMode() const { return m_dwCreateOpt & 0x0F; }
  DWORD DataVersion() const { return m_dwPkgOpt & IXPKGOPT_VERSION_MASK; }
  DWORD Kind() const { return m_dwPkgOpt & IXPKGOPT_KIND_MASK; }
  bool IsAnswer() const { return Kind() == IXPKGOPT_ANSWER || Kind() == IXPKGOPT_RECORDSET; }
  bool IsRequest() const { return Kind() == IXPKGOPT_REQUEST; }
  const char* LineEnd() const;
  DWORD LineEndLength() const;
  // Offset of the first line end at or after dwFrom inside [0, dwLimit), or -1.
  long FindLineEnd(DWORD dwFrom, DWORD dwLimit) const;
  bool ParseHeader(bool bTrailerStripped);
  bool ParseFieldTagLine();
  bool BindFromDictionary(bool bAllowMap);
  bool InitReverseIdxs();
  // Offers received columns to the dictionary's display remap; keys follow their fields.
  bool RemapReceivedColumns();
  bool InitFieldInfosFromDict();
  bool GrowFieldInfos();
  bool AddFieldDynamic(WORD wFieldID, const IXFieldInfo* pInfo, LPCSTR lpszKey, WORD wAlias);
  bool StoreKey(int nColumn, LPCSTR lpszKey);
  // The checks every write starts with: no fatal error, writing mode, and (bRequest) a
  // request or (else) an answer or record set.
  bool CanWrite(LPCSTR lpszOp, int nKind);
  bool AppendBytes(const void* pBytes, DWORD dwLength);
  bool TakeOwnedCopy(const BYTE* pBuffer, DWORD dwLength);
  bool FormatFieldTagEntry(int nColumn, char* pszEntry, size_t nSize) const;
  bool WriteFatalAnswer(DWORD dwCode);
  DWORD ReturnLineOffset() const;
  bool ReadReturnField(int nField, LPSTR lpszOut, WORD wCapacity, bool bConvert) const;
  LPSTR ReadText(int nColumn, LPSTR lpszOut, WORD wCapacity, bool bSecure, int nLine, bool bConvert,
                 bool bUtf8Back) const;
  bool MergeAt(BYTE* pBuffer, DWORD dwCapacity, DWORD* pdwOffset, DWORD* pdwSize, bool bMovable) const;
  // 0 stored, 1 repeat, 2 malformed or full, 3 cache refused.
  int StoreCacheValue(WORD wFieldID, const BYTE* pValue, DWORD dwLength, bool bRepeat);
  void FreeMatrix();
  // A request cell named by field id or by key; the Set forms of both share one body.
  struct Cell {
    WORD wFieldID;
    LPCSTR lpszKey;
    bool bByKey;
  };
  bool SetCellRaw(const Cell& cell, const void* pValue, WORD wLength, bool bEncipher, bool bBase64, bool bConvert);
  bool SetCellText(const Cell& cell, LPCSTR lpszValue, bool bSecure);
  // A column made by the first row of a request with dynamic columns.
  bool AppendCellColumn(WORD wFieldID, LPCSTR lpszKey, LPCSTR lpszOp);
  // A text value as it is written: null as empty, UTF-8 when the set carries UTF-8; a value
  // of 65,535 bytes or more latches fatal error 6.
  bool TextForWriting(LPCSTR lpszValue, bool bSecure, std::string& strOut, LPCSTR lpszOp);
  bool SetCell4X(const Cell& cell, LPCSTR lpszValue, bool b4X);
  bool SetCellNumber(const Cell& cell, INT64 nValue);
  // Puts the cursor on a data row: the first from the text's start, later ones from the
  // row before, so that walking all rows scans the text once.
  void SeekRow(DWORD dwRow);
  // What the JSONMIX and XMLMIX headers carry: the return line as the renderings show it.
  struct ReturnData {
    int nCode = 0;
    std::string strMessage;
    std::string strCookies;
    std::string strNextPage;
  };
  ReturnData ReadReturnData() const;
  // Makes sure the rendering reads values (the readers refuse writing mode) and reports a
  // field-info array that does not match the columns.
  DWORD PrepareRendering();
  // A loader's last step: the built text is read from its first row on.
  bool FinishLoad();
  // The key a rendering shows for a column: its key, or its id when keys are not carried.
  std::string RenderKey(int nColumn, bool bIdForEmpty) const;
  bool LoadJsonRows(CJsonVariant* pRoot, bool bKeyed);
  bool LoadMobixRequest(LPCSTR lpszStruct, LPSTR lpszText);
  bool LoadMobixAnswer(LPCSTR lpszStruct, LPSTR lpszText);
  bool CopyRowsFrom(CIXCommon& source, bool bAppend);

  CIXDict* m_pDict = nullptr;
  CWtCache* m_pCache = nullptr;
  BYTE* m_pCookies = nullptr;
  DWORD m_dwCookieCapacity = 0;
  DWORD m_dwCookieUsed = 0;
  DWORD m_dwCreateOpt = 0;
  DWORD m_dwPkgOpt = 0;
  char m_szStructName[32] = "0";
  BYTE* m_pBuffer = nullptr;
  DWORD m_dwUsed = 0;
  DWORD m_dwCapacity = 0;
  BYTE m_bTrailer = 0;
  BYTE m_bInitialised = 0;
  BYTE m_bRowOpen = 0;
  WORD m_wFieldNum = 0;
  ColumnRef m_aRefs[kMaxFields] = {};
  LPCSTR m_apKeys[kMaxFields] = {};
  char m_szKeys[kKeyAreaSize] = {};
  DWORD m_dwKeysUsed = 0;
  WORD m_awColToPos[kMaxFields] = {};
  WORD m_awPosToCol[kMaxFields] = {};
  DWORD m_dwGrowStep = 32;
  std::unique_ptr<IXFieldInfo[]> m_aFieldInfos;
  int m_nFieldInfoCapacity = 0;
  int m_nFieldInfoCount = 0;
  DWORD m_dwCursor = 0;
  std::unique_ptr<LPSTR[]> m_ppMatrix;
  DWORD m_dwMatrixRows = 0;
  DWORD m_dwMatrixCols = 0;
  DWORD m_dwFatalError = 0;
  mutable DWORD m_dwLastError = 0;
  BYTE m_bOwned = 0;
};
