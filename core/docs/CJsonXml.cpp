// The bridges between XML text and JSON text.
#include "docs/CJson.h"

#include "docs/CXMLPro.h"
#include "docs/JsonReader.h"

#include <cstring>
#include <string>

namespace {

bool IsElementChild(DWORD dwType) {
  return dwType == XMLNODE_DECLARATION || dwType == XMLNODE_EMPTY || dwType == XMLNODE_ELEMENT;
}

bool HasElementChildren(CXML& doc, XMLNODE* pNode) {
  for (XMLNODE* p = doc.GetFirstChildNode(pNode); p; p = doc.GetNextSiblingNode(p))
    if (IsElementChild(doc.GetNodeType(p))) return true;
  return false;
}

// The element as a member of the parent; nesting is bounded like the JSON reader's.
bool AddElement(CXML& doc, XMLNODE* pNode, CJsonVariant* pParent, int nDepth) {
  if (nDepth > JsonReader::kMaxDepth) return false;
  LPCSTR lpszName = doc.GetNodeName(pNode);
  if (!HasElementChildren(doc, pNode)) {
    CJsonVariant* pText = CJsonVariant::NewChild(pParent, lpszName, JT_STRING);
    if (!pText) return false;
    LPCSTR lpszText = doc.GetNodeText(pNode);
    CJsonVariant::SetValue(pText, lpszText ? lpszText : "");
    CJsonVariant::Release(pText);
    return true;
  }
  CJsonVariant* pObject = CJsonVariant::NewChild(pParent, lpszName, JT_OBJECT);
  if (!pObject) return false;
  bool bOk = true;
  for (XMLNODE* p = doc.GetFirstChildNode(pNode); p && bOk; p = doc.GetNextSiblingNode(p))
    if (IsElementChild(doc.GetNodeType(p))) bOk = AddElement(doc, p, pObject, nDepth + 1);
  CJsonVariant::Release(pObject);
  return bOk;
}

bool AddMembers(CXML& doc, XMLNODE* pElement, CJsonVariant* pObject) {
  int nPosition = CJsonVariant::GetStartPosition(pObject);
  while (nPosition) {
    CJsonVariant* pMember = CJsonVariant::GetNext(pObject, nPosition);
    TClibStr strKey = CJsonVariant::GetName(pMember);
    XMLNODE* pChild = doc.InsertChildNode(pElement, strKey, XMLNODE_ELEMENT, XMLINSERT_FIND);
    bool bOk = pChild != nullptr;
    switch (CJsonVariant::GetType(pMember)) {
    case JT_OBJECT: bOk = bOk && AddMembers(doc, pChild, pMember); break;
    case JT_NULL: bOk = bOk && doc.SetChildText(pChild, ""); break;
    default:
      // Arrays as their compact text, scalars as their value text.
      bOk = bOk && doc.SetChildText(pChild, CJsonVariant::AsStr(pMember, TRUE));
      break;
    }
    CJsonVariant::Release(pMember);
    if (!bOk) return false;
  }
  return true;
}

}  // namespace

BOOL CJson::XmlToJson(LPCSTR lpszXml, TClibStr& strJson) {
  strJson.Empty();
  if (!lpszXml) return FALSE;
  CXMLPro doc;
  if (!doc.ParseBuffer(lpszXml, static_cast<int>(std::strlen(lpszXml)), XMLCP_GBK)) return FALSE;
  XMLNODE* pRoot = doc.GetRootNode();
  CJson json(JT_OBJECT);
  if (!json.m_pRoot || !pRoot || !AddElement(doc, pRoot, json.m_pRoot, 1)) return FALSE;
  return CJsonVariant::Render(json.m_pRoot, TRUE, strJson);
}

BOOL CJson::JsonToXml(LPCSTR lpszJson, TClibStr& strXml) {
  strXml.Empty();
  CJson json;
  if (!lpszJson || !json.Parse(lpszJson, static_cast<int>(std::strlen(lpszJson)), XMLCP_GBK, XMLCP_GBK)) return FALSE;
  if (CJsonVariant::GetType(json.m_pRoot) != JT_OBJECT) return FALSE;
  CJsonVariant* pFirst = CJsonVariant::GetItem(json.m_pRoot, 0, FALSE);
  bool bOk = CJsonVariant::GetType(pFirst) == JT_OBJECT;
  if (bOk) {
    TClibStr strName = CJsonVariant::GetName(pFirst);
    CXMLPro doc(strName);
    bOk = AddMembers(doc, doc.GetRootNode(), pFirst);
    int nNeed = 0;
    bOk = bOk && doc.SaveToBuffer(nullptr, 0, &nNeed, XMLCP_GBK, XMLCP_GBK) && nNeed > 0;
    if (bOk) {
      LPSTR lpBuffer = strXml.GetBuffer(nNeed);
      int nLength = 0;
      bOk = doc.SaveToBuffer(lpBuffer, nNeed, &nLength, XMLCP_GBK, XMLCP_GBK);
      strXml.ReleaseBuffer(bOk ? nLength : 0);
    }
  }
  CJsonVariant::Release(pFirst);
  return bOk ? TRUE : FALSE;
}
