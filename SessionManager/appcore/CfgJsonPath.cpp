#include "appcore/CfgJsonPath.h"

#include "appcore/CfgValueText.h"

#include "docs/CJsonVariant.h"

namespace {

std::string Trimmed(const std::string& text) {
  const size_t nFirst = text.find_first_not_of(" \t");
  if (nFirst == std::string::npos) return {};
  const size_t nLast = text.find_last_not_of(" \t");
  return text.substr(nFirst, nLast - nFirst + 1);
}

}  // namespace

std::vector<std::string> CfgJsonPath::Split(LPCSTR lpszSection) {
  std::string path = lpszSection ? lpszSection : "";
  if (path.size() > kMaxPathLength) path.resize(kMaxPathLength);
  if (path == "/") return {};
  std::vector<std::string> components;
  size_t nStart = 0;
  for (;;) {
    const size_t nSlash = path.find('/', nStart);
    components.push_back(
        Trimmed(path.substr(nStart, nSlash == std::string::npos ? std::string::npos : nSlash - nStart)));
    if (components.size() > static_cast<size_t>(kMaxComponents)) return {};
    if (nSlash == std::string::npos) break;
    nStart = nSlash + 1;
  }
  return components;
}

CJsonVariant* CfgJsonPath::FindSection(CJsonVariant* pRoot, LPCSTR lpszSection, bool bCreate) {
  CJsonVariant* pNode = CJsonVariant::AddRef(pRoot);
  for (const auto& component : Split(lpszSection)) {
    if (!pNode) return nullptr;
    CJsonVariant* pNext = CJsonVariant::GetItem(pNode, component.c_str(), bCreate ? TRUE : FALSE);
    CJsonVariant::Release(pNode);
    pNode = pNext;
  }
  return pNode;
}

CJsonVariant* CfgJsonPath::FindNode(CJsonVariant* pRoot, LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bCreate) {
  CJsonVariant* pSection = FindSection(pRoot, lpszSection, bCreate);
  if (!pSection) return nullptr;
  const BOOL bMake = bCreate ? TRUE : FALSE;
  if (nIndex < 0) {
    CJsonVariant* pNode = CJsonVariant::GetItem(pSection, lpszKey ? lpszKey : "", bMake);
    CJsonVariant::Release(pSection);
    return pNode;
  }
  CJsonVariant* pRow = CJsonVariant::GetItem(pSection, nIndex, bMake);
  CJsonVariant::Release(pSection);
  if (!pRow) return nullptr;
  const int nCell = CfgLeadingInt(lpszKey);
  CJsonVariant* pCell = nCell < 0 ? nullptr : CJsonVariant::GetItem(pRow, nCell, bMake);
  CJsonVariant::Release(pRow);
  return pCell;
}
