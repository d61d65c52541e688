#pragma once
// A JSON document: one root node, read from text or a file and written back as text in a
// chosen code page. The reader is lenient (see JsonReader) and records where a text went
// wrong (GetParseError); input with a byte-order mark, or declared as UTF-8 or UTF-16, is
// decoded into the target code page first, anything else is taken as it is.
//
// Two bridges turn XML text into JSON text and back. One thread at a time uses a document.

#include "docs/CJsonVariant.h"
#include "docs/JsonParseError.h"

class CJson {
 public:
  CJson() = default;
  // A root of that type with no children; JT_OBJECT or JT_ARRAY are expected.
  explicit CJson(int nType);
  virtual ~CJson();
  CJson(const CJson&) = delete;
  CJson& operator=(const CJson&) = delete;

  // The root, borrowed (no new reference); null when the document has none.
  CJsonVariant* GetRoot() const { return m_pRoot; }
  // An empty object root when the document has none.
  void InitObject();

  // Replaces the root by what the bytes hold; FALSE (and no root) when they do not parse.
  BOOL Parse(LPCSTR lpBytes, int nLength, int nSourceCodePage, int nTargetCodePage);
  const JsonParseError& GetParseError() const { return m_parseError; }
  // The root of a text with a new reference, or null.
  static CJsonVariant* ParseText(LPCSTR lpszText, int nSourceCodePage, int nTargetCodePage);
  static CJsonVariant* ParseTextLen(LPCSTR lpText, int nLength, int nSourceCodePage, int nTargetCodePage);
  BOOL LoadFile(LPCSTR lpszPath, int nSourceCodePage, int nTargetCodePage);

  // Without a buffer, *pnLength receives a size that is always enough. With one, the text
  // (not terminated) in the target code page; FALSE when it does not fit or does not
  // convert.
  BOOL SaveToBuffer(BOOL bCompact, LPSTR lpBuffer, int nSize, int* pnLength, int nTargetCodePage, int nSourceCodePage);
  // Writes through a temporary file that replaces the target only when every byte is on
  // disk.
  BOOL SaveFile(LPCSTR lpszPath, BOOL bCompact, int nTargetCodePage, int nSourceCodePage);

  // XML text to compact JSON: the root element becomes the one member of an object; an
  // element with child elements an object of them, any other element its text.
  static BOOL XmlToJson(LPCSTR lpszXml, TClibStr& strJson);
  // JSON text whose root object's first member is an object to XML text (code page 936):
  // that member names the root element, members become child elements, arrays their
  // compact JSON text.
  static BOOL JsonToXml(LPCSTR lpszJson, TClibStr& strXml);

 private:
  void ReleaseRoot();

  CJsonVariant* m_pRoot = nullptr;
  JsonParseError m_parseError;
};
