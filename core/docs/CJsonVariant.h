#pragma once
// A JSON value: a reference-counted node taken from the process-wide node pool. Objects
// keep their members in insertion order with unique keys (exact comparison); adding a
// member whose key exists replaces it at its place. Arrays hold their elements in order.
// Numbers and truth values keep their text as parsed or as created.
//
// Every operation is static and takes a node handle that may be null. Every operation that
// returns a node returns a new reference, which the caller gives back with Release (or
// SafeRelease, which also clears the caller's variable). Reference counts change
// atomically and the pool locks itself, so nodes may be created, shared and released on
// any thread; the content of one tree is not locked and must not change while another
// thread reads or renders it.
//
// A lookup with the create flag returns a pending member: it joins its object or array
// (and a pending container joins its own, up the chain) only when a value is assigned to
// it; released unassigned, it leaves no trace. This is how callers set members by key.

#include "clib/TClibStr.h"

#include <atomic>

// Node types (the low six bits of the type byte).
enum : int {
  JT_NULL = 1,
  JT_OBJECT = 2,
  JT_ARRAY = 3,
  JT_STRING = 4,
  JT_BOOL = 5,
  JT_NUMBER = 6,
};
// Flag bits of the type byte.
constexpr BYTE JF_PENDING = 0x40;
constexpr BYTE JF_RESERVED = 0x80;  // kept through type changes; nothing sets it

struct CJsonChildren;

class CJsonVariant {
 public:
  // ---- Creation: a new node with one reference, or null when the pool is not usable ----
  static CJsonVariant* NewString(LPCSTR lpszText);
  // Exactly nLength bytes, NUL bytes included.
  static CJsonVariant* NewStringLen(LPCSTR lpText, int nLength);
  static CJsonVariant* NewBool(BOOL bValue);
  static CJsonVariant* NewInteger(int nValue);
  static CJsonVariant* NewUInt(UINT nValue);
  static CJsonVariant* NewInt64(INT64 nValue);
  static CJsonVariant* NewUInt64(UINT64 nValue);
  // The value with that many decimals ("%.2f" for 2); a negative count means none.
  static CJsonVariant* NewDouble(int nDecimals, double dValue);
  // A node of that type and key, added to the parent (when given); null when refused.
  static CJsonVariant* NewChild(CJsonVariant* pParent, LPCSTR lpszKey, int nType);
  // A pending member for an object or array container (or none); null for other containers.
  static CJsonVariant* NewPending(CJsonVariant* pContainer, LPCSTR lpszKey, int nIndex, int nType);
  // A deep copy of type, text and descendants with their keys; the copy has no key.
  static CJsonVariant* Clone(CJsonVariant* h);

  // ---- Access ---------------------------------------------------------------------------
  // JT_NULL for a null handle.
  static int GetType(const CJsonVariant* h);
  static int GetFlags(const CJsonVariant* h);
  static TClibStr GetName(const CJsonVariant* h);
  static int GetCount(const CJsonVariant* h);
  // Positions run from 1; 0 means none (an empty or scalar node, or past the last child).
  static int GetStartPosition(const CJsonVariant* h);
  static CJsonVariant* GetNext(CJsonVariant* h, int& nPosition);
  // The first member (object) or element (array) with that key. A JT_NULL node becomes an
  // empty object first. With bCreate, a missing member comes back as a pending member.
  static CJsonVariant* GetItem(CJsonVariant* h, LPCSTR lpszKey, BOOL bCreate = FALSE);
  // The element at the index; an object gives its member at that place. A JT_NULL node
  // becomes an empty array first. With bCreate, an array gives a pending element for an
  // index past its end (nulls fill the gap when it is assigned).
  static CJsonVariant* GetItem(CJsonVariant* h, int nIndex, BOOL bCreate = FALSE);
  // The node's text: "" for a null handle; for JT_NULL "" (bEmptyForNull) or "<null>";
  // objects and arrays their compact rendering, kept in the node.
  static TClibStr AsStr(CJsonVariant* h, BOOL bEmptyForNull = FALSE);
  static BOOL AsStrTo(CJsonVariant* h, TClibStr& strOut);
  // A text starting with a digit is true when its number is not 0; otherwise only "true"
  // (any case) is true, so "-1" is false.
  static BOOL AsBool(CJsonVariant* h);
  static int AsInteger(CJsonVariant* h);
  static double AsDouble(CJsonVariant* h);
  // The value as a JSON literal; numbers as the whole part of their value.
  static TClibStr ToText(CJsonVariant* h);

  // ---- Modification ----------------------------------------------------------------------
  // Takes a reference on the child. FALSE for a null argument or a scalar container.
  static BOOL AddChild(CJsonVariant* pContainer, CJsonVariant* pChild);
  // The key of a node that is not yet a member: renaming a member of a large object is not
  // seen by its key lookups.
  static void SetName(CJsonVariant* h, LPCSTR lpszKey);
  static void SetValue(CJsonVariant* h, LPCSTR lpszText);
  static void SetValueLen(CJsonVariant* h, LPCSTR lpText, int nLength);
  static void SetType(CJsonVariant* h, int nType);
  // Object to array or back: a new node sharing the children; from JT_NULL: a new JT_NULL;
  // to type 0 or the same type: the node itself. Null otherwise.
  static CJsonVariant* ChangeType(CJsonVariant* h, int nType);
  static BOOL CopyFrom(CJsonVariant* pTarget, CJsonVariant* pSource, BOOL bDeep);
  // The target takes the source's type and a deep copy of its content; a pending target
  // then joins its container.
  static BOOL Assign(CJsonVariant* pTarget, CJsonVariant* pSource);
  static BOOL SetItem(CJsonVariant* h, LPCSTR lpszKey, CJsonVariant* pValue);
  static BOOL SetItem(CJsonVariant* h, int nIndex, CJsonVariant* pValue);
  static CJsonVariant* AddRef(CJsonVariant* h);
  static void Release(CJsonVariant* h);
  static void SafeRelease(CJsonVariant*& h);

  // ---- Writing ---------------------------------------------------------------------------
  // Pretty (CR LF, two spaces per level) or compact JSON text. With a buffer, FALSE as soon
  // as a piece does not fit; without one, nPosition grows by a size that is always enough.
  static BOOL Write(CJsonVariant* h, int nDepth, BOOL bCompact, LPSTR lpBuffer, int nSize, int& nPosition);
  static BOOL Render(CJsonVariant* h, BOOL bCompact, TClibStr& strOut);

  // The pool's side: a node as the pool hands it out, and back.
  CJsonVariant();
  ~CJsonVariant();
  CJsonVariant(const CJsonVariant&) = delete;
  CJsonVariant& operator=(const CJsonVariant&) = delete;

 private:
  friend class CJson;
  friend class JsonTextWriter;
  friend class JsonReader;

  static CJsonVariant* NewNode(int nType);
  // AddChild; with bAdopt the caller's reference passes to the container.
  static BOOL AddChildRef(CJsonVariant* pContainer, CJsonVariant* pChild, bool bAdopt);
  static CJsonVariant* NewScalar(int nType, LPCSTR lpText, int nLength);
  int Type() const { return m_bType & 0x3F; }
  bool IsContainer() const { return Type() == JT_OBJECT || Type() == JT_ARRAY; }
  void SetTypeBits(int nType) { m_bType = static_cast<BYTE>((m_bType & 0xC0) | (nType & 0x3F)); }
  // Gives the children back (releasing each) and, for a container type, takes empty ones.
  bool ResetChildren(int nType);
  void ReleaseChildren();
  // Joins the pending node (and its pending containers) to its container.
  static BOOL JoinContainer(CJsonVariant* h);
  static CJsonVariant* NewPendingFor(CJsonVariant* pContainer, LPCSTR lpszKey, int nIndex);
  CJsonVariant* FindKey(LPCSTR lpKey, int nKey);
  // The place of an object's first member with the key, or -1.
  static int FindPlace(CJsonChildren& children, LPCSTR lpKey, int nKey);
  static void BuildIndex(CJsonChildren& children);

  std::atomic<LONG> m_nRefs{1};
  BYTE m_bType = JT_NULL;
  CJsonVariant* m_pPendingContainer = nullptr;
  int m_nPendingIndex = 0;
  TClibStr m_strKey;
  TClibStr m_strValue;
  CJsonChildren* m_pChildren = nullptr;
};
