#pragma once
// The input of one TC call: typed items keyed by a 16-bit parameter id, packed into one
// fixed 4,096-byte buffer inside the object (no allocation), so that a job can copy and
// keep it by value. Item layout, little-endian and unpadded:
//
//   u16 header   bits 0-7 item type, bit 8 secure flag, bits 9-15 a 7-bit value
//   u16 id
//   u16 length
//   value        length bytes
//
// A header with type 0 (six zero bytes) ends the list, so the used length counts the items
// plus those six bytes. A set that would grow past 4,095 bytes latches the overflow flag:
// from then on every change fails, and the job refuses to send the call. Replacing an item
// keeps its place; a new item goes to the end.
//
// No locking: a set belongs to one job at a time.

#include "clib/ClibTypes.h"

class CIXCommon;

class CTcParameterSet {
 public:
  // Item types.
  static constexpr BYTE kByte = 1;
  static constexpr BYTE kInt = 2;  // written only through SetItem, read like kLong
  static constexpr BYTE kDword = 3;
  static constexpr BYTE kLong = 4;
  static constexpr BYTE kString = 5;  // text with its terminating zero
  static constexpr BYTE kBytes = 6;
  static constexpr BYTE kAttach = 7;  // id 0: the call's attachment
  static constexpr BYTE kRawData = 8;  // id 0: the raw request body

  static constexpr DWORD kBufferSize = 4096;
  static constexpr DWORD kMaxUsedLength = 4095;
  static constexpr DWORD kItemHeaderSize = 6;

  CTcParameterSet();
  virtual ~CTcParameterSet();
  CTcParameterSet(const CTcParameterSet&) = default;
  CTcParameterSet& operator=(const CTcParameterSet&) = default;

  // Empties the items; an overflow stays latched.
  void Reset();
  // Takes the other set's items and flag; null empties everything, the flag included.
  void CopyFrom(const CTcParameterSet* pOther);

  // Inserts or replaces the item with that id (type 0 removes it). False, and the set
  // unchanged, once the set has overflowed or when the change would overflow it.
  bool SetItem(BYTE cType, bool bSecure, BYTE cValue7, WORD wID, const void* pData, DWORD dwLength);
  bool SetByte(WORD wID, BYTE cValue);
  bool SetDword(WORD wID, DWORD dwValue);
  bool SetLong(WORD wID, LONG nValue);
  // A null text stores the empty text.
  bool SetString(WORD wID, LPCSTR lpszText, bool bSecure = false);
  // The value as "%.<nDecimals>f" in the "C" locale (at most 31 characters), a text item.
  bool SetFloat(WORD wID, int nDecimals, float fValue);
  bool SetBytes(WORD wID, const void* pData, DWORD dwLength, bool bSecure, BYTE cValue7);
  bool SetAttach(const void* pData, DWORD dwLength);
  bool SetRawData(const void* pData, DWORD dwLength);
  void Remove(WORD wID);

  bool IsOverflow() const { return m_bOverflow != 0; }
  DWORD GetUsedLength() const { return m_dwUsedLength; }

  // Iteration: the first item's header (null when empty); GetNextItem gives the id at the
  // position and moves it on (to null after the last item).
  const BYTE* GetFirstItem() const;
  bool GetNextItem(WORD* pwID, const BYTE*& pPosition) const;
  // The item's header and (when asked) its value; null when absent.
  const BYTE* FindItem(WORD wID, const BYTE** ppValue) const;

  // Reads by id; an absent item gives the default. Numbers from text items are read as
  // decimal integers, except GetDouble, which reads the decimal number ("2.5" is 2.5).
  BYTE GetByte(WORD wID, BYTE cDefault) const;
  LONG GetLong(WORD wID, LONG nDefault) const;
  double GetDouble(WORD wID, double dDefault) const;
  // False only when the item is absent.
  bool ReadByte(WORD wID, BYTE* pcValue) const;
  // The item as text, cut to the buffer; absent: the default (empty when null) is copied
  // into the buffer and the default itself returned.
  LPCSTR GetString(WORD wID, LPSTR lpszBuffer, DWORD dwSize, LPCSTR lpszDefault) const;
  LPCSTR GetStringAt(int nIndex, LPSTR lpszBuffer, DWORD dwSize, LPCSTR lpszDefault) const;

  const BYTE* GetAttachPtr() const;
  DWORD GetAttachLen() const;
  // Copies the raw body: false without a buffer or when it does not fit (*pdwLength 0 then);
  // an absent body copies nothing and answers true.
  bool GetRawData(void* pBuffer, DWORD dwSize, DWORD* pdwLength) const;

  // Writes the items of types 1 to 6 into the current row of a request data set, in order;
  // false when one of them was refused (the others are written all the same).
  bool ExportToIX(CIXCommon* pIX) const;

 private:
  struct Item {
    DWORD dwOffset;  // of the header
    BYTE cType;
    bool bSecure;
    BYTE cValue7;
    WORD wID;
    const BYTE* pValue;
    WORD wLength;
  };
  // The item at an offset; false at the terminator or when the bytes there are not a whole
  // item inside the used length.
  bool ItemAt(DWORD dwOffset, Item* pItem) const;
  bool FindById(WORD wID, Item* pItem) const;
  // The offset of the terminator, or of the item with that id when bStopAtId.
  DWORD Walk(WORD wID, bool bStopAtId, Item* pFound) const;
  LPCSTR ItemText(const Item& item, LPSTR lpszBuffer, DWORD dwSize) const;
  static LONG ItemLong(const Item& item);

  BYTE m_bOverflow = 0;
  BYTE m_abBuffer[kBufferSize] = {};
  DWORD m_dwUsedLength = kItemHeaderSize;
};
