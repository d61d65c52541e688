// Files of a document: plain and enciphered loading and saving, include directives, and
// merging nodes of other documents.
#include "docs/CXML.h"

#include "clib/CDesContext.h"
#include "clib/ClibFileFind.h"
#include "clib/ClibFileWrite.h"
#include "clib/ClibPath.h"
#include "clib/ClibSafeFormat.h"
#include "docs/XmlFileBytes.h"
#include "docs/XmlText.h"

#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kCipherMode = 3;  // triple DES, 24-byte blocks
// Encrypted bodies are padded to multiples of this size, and LoadFile checks a file's length
// against it, so changing it makes files already written unreadable.
constexpr size_t kCipherBlock = 24;
constexpr mode_t kFileMode = 0644;
// Include directives nested deeper than this are refused: an include chain that never
// ends must not take the process down.
constexpr int kMaxIncludeDepth = 32;

void LoadFailed(LPSTR lpszError, int nErrorSize, LPCSTR lpszPath) {
  if (lpszError && nErrorSize > 0) clibSafeFormat(lpszError, nErrorSize, "%s load failed", lpszPath ? lpszPath : "");
}

void NodeMissing(LPSTR lpszError, int nErrorSize, LPCSTR lpszPath) {
  if (lpszError && nErrorSize > 0) clibSafeFormat(lpszError, nErrorSize, "xmlnode <%s> not exist", lpszPath);
}

// Rounds up to whole blocks: 24 stays 24, 25 becomes 48 and 0 stays 0.
size_t PaddedLength(size_t n) { return (n + kCipherBlock - 1) / kCipherBlock * kCipherBlock; }

}  // namespace

BOOL CXML::LoadFile(LPCSTR lpszPath, LPCSTR lpszKey, int nTargetCodePage) {
  std::string data;
  if (!xmlfile::ReadAll(lpszPath, data)) return FALSE;
  // A null key selects the plain form; the data itself is not examined to find out which form it
  // has.
  if (!lpszKey) return ParseBuffer(data.data(), static_cast<int>(data.size()), nTargetCodePage);
  // Enciphered form: a 4-byte little-endian plain length, then the text padded to whole
  // cipher blocks.
  size_t n = data.size();
  // Four length bytes plus whole blocks leave a remainder of 4, as with 28 or 52 bytes. This also
  // makes sure that the four bytes read below exist.
  if (n <= 3 || n % kCipherBlock != 4) return FALSE;
  const auto* b = reinterpret_cast<const BYTE*>(data.data());
  // Each byte is widened to unsigned before it is shifted, so the top byte cannot overflow a
  // signed int, and the result does not depend on the byte order of the machine.
  auto nPlain = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                     static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  // The stored length must account for the file exactly: 30 plain bytes need a 48-byte body and so
  // a file of 52 bytes. A negative length is turned down before it is converted to size_t.
  if (nPlain < 0 || n != PaddedLength(static_cast<size_t>(nPlain)) + 4) return FALSE;
  CDesContext des(lpszKey, kCipherMode);
  auto* pBody = reinterpret_cast<unsigned char*>(data.data() + 4);
  if (!des.Decrypt(pBody, static_cast<int>(n - 4))) return FALSE;
  // Only the plain length is parsed, so the padding never reaches the parser.
  return ParseBuffer(data.data() + 4, nPlain, nTargetCodePage);
}

BOOL CXML::SaveFile(LPCSTR lpszPath, LPCSTR lpszKey, int nTextCodePage, int nOutCodePage) {
  if (!lpszPath) return FALSE;
  std::string bytes;
  size_t nText = 0;
  // The output is complete in memory, and encrypted if need be, before the file is replaced; a
  // failure on the way leaves the existing file as it was.
  if (!RenderBytes(nullptr, nTextCodePage, nOutCodePage, bytes, nText)) return FALSE;
  if (!lpszKey) return clibReplaceFile(lpszPath, bytes.data(), bytes.size(), kFileMode) ? TRUE : FALSE;
  // Padding can add up to 23 bytes, and the padded length is passed to Encrypt as an int, so room
  // for one block is held back.
  if (bytes.size() > static_cast<size_t>(INT_MAX) - kCipherBlock) return FALSE;
  // The padding is zeros, so nothing left over in memory reaches the file.
  size_t nPadded = PaddedLength(bytes.size());
  std::string file(4 + nPadded, '\0');
  auto nPlain = static_cast<uint32_t>(bytes.size());
  // The low byte comes first, as LoadFile expects: a length of 300 is written as 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) file[static_cast<size_t>(i)] = static_cast<char>((nPlain >> (8 * i)) & 0xFF);
  std::memcpy(file.data() + 4, bytes.data(), bytes.size());
  CDesContext des(lpszKey, kCipherMode);
  if (!des.Encrypt(reinterpret_cast<unsigned char*>(file.data() + 4), static_cast<int>(nPadded))) return FALSE;
  return clibReplaceFile(lpszPath, file.data(), file.size(), kFileMode) ? TRUE : FALSE;
}

// ---- Includes ---------------------------------------------------------------------------

BOOL CXML::LoadFileWithIncludes(LPCSTR lpszPath, LPSTR lpszError, int nErrorSize, LPCSTR lpszKey, int nTargetCodePage) {
  if (!LoadFile(lpszPath, lpszKey, nTargetCodePage)) {
    LoadFailed(lpszError, nErrorSize, lpszPath);
    return FALSE;
  }
  char szHome[260];
  clibGetFilePath(lpszPath, szHome, sizeof(szHome));
  // Includes are expanded in the tree already loaded, so a false result at this point leaves the
  // document in place, possibly with some of them merged.
  return ProcessIncludes(GetRootNode(), szHome, lpszError, nErrorSize, lpszKey, nTargetCodePage);
}

// Walks the subtree in document order and expands include directives where they stand. lpszHomeDir
// is joined directly to the File value and must therefore bring its own trailing separator;
// directives inside included files use the same directory.
BOOL CXML::ProcessIncludes(XMLNODE* pNode, LPCSTR lpszHomeDir, LPSTR lpszError, int nErrorSize, LPCSTR lpszKey,
                           int nTargetCodePage) {
  if (!pNode) return TRUE;
  XMLNODE* pRoot = GetRootNode();
  std::string home = lpszHomeDir ? lpszHomeDir : "";
  // Directives whose file was merged, in the order met; each is replaced by its children
  // once the whole walk is done, the innermost first.
  std::vector<XMLNODE*> merged;
  // Directives stay in the tree during the walk, so their addresses remain valid keys and the
  // parent chain of a node shows which files it came from.
  std::unordered_map<XMLNODE*, std::string> mergedFile;
  std::vector<XMLNODE*> stack{pNode};
  while (!stack.empty()) {
    XMLNODE* pCur = stack.back();
    stack.pop_back();
    bool bDirective =
        pCur != pRoot && pCur->dwType == XMLNODE_EMPTY && xmltext::NameEqual(GetNodeName(pCur), "Include");
    if (bDirective) {
      LPCSTR lpszFile = GetAttribValueByName(pCur, "File");
      // A directive without a File attribute ends the walk, and no message is written.
      if (!lpszFile) return FALSE;
      std::string path = home + lpszFile;
      if (clibFileExists(path.c_str())) {
        // A file that includes itself, directly or through others, would expand
        // without end.
        int nDepth = 0;
        // Only enclosing directives count, so two siblings may include the same file. If main.xml
        // includes itself, the first directive is merged, and the copy of it inside then finds
        // main.xml on its parent chain and is refused. Paths are compared as text.
        for (XMLNODE* p = pCur->pParent; p; p = p->pParent) {
          auto it = mergedFile.find(p);
          if (it == mergedFile.end()) continue;
          if (it->second == path || ++nDepth >= kMaxIncludeDepth) {
            LoadFailed(lpszError, nErrorSize, path.c_str());
            return FALSE;
          }
        }
        // The directive itself is the merge target and loses its own attributes, Root among them.
        // That value is still good when needed, because Merge resolves the source path before
        // CopyInto clears the target.
        if (!LoadAndMerge(pCur, path.c_str(), lpszError, nErrorSize, lpszKey, nTargetCodePage,
                          GetAttribValueByName(pCur, "Root"), FALSE))
          return FALSE;
        merged.push_back(pCur);
        mergedFile.emplace(pCur, path);
      } else {
        LPCSTR lpszMust = GetAttribValueByName(pCur, "MustExist");
        if (lpszMust && !xmltext::NameEqual(lpszMust, "YES")) {
          LoadFailed(lpszError, nErrorSize, path.c_str());
          return FALSE;
        }
      }
    }
    std::vector<XMLNODE*> children;
    // The children are read after the merge, so directives brought in by the included file are
    // walked too. Pushing them in reverse makes the first child the next one taken.
    for (XMLNODE* p = pCur->pFirstChild; p; p = p->pNext) children.push_back(p);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) RemoveNodeKeepChildren(*it);
  return TRUE;
}

// ---- Merging ----------------------------------------------------------------------------

BOOL CXML::LoadAndMerge(XMLNODE* pTarget, LPCSTR lpszPath, LPSTR lpszError, int nErrorSize, LPCSTR lpszKey,
                        int nTargetCodePage, LPCSTR lpszSourcePath, BOOL bAsChild) {
  // The source document lives only for this call, which is enough because Merge copies names and
  // values into this tree.
  CXML source("ROOT", m_nDocCodePage);
  if (!source.LoadFile(lpszPath, lpszKey, nTargetCodePage)) {
    LoadFailed(lpszError, nErrorSize, lpszPath);
    return FALSE;
  }
  return Merge(pTarget, &source, lpszError, nErrorSize, lpszSourcePath, bAsChild, FALSE);
}

BOOL CXML::MergeText(XMLNODE* pTarget, LPCSTR lpText, int nLength, int nTargetCodePage, LPCSTR lpszSourcePath,
                     BOOL bAsChild, BOOL bTakeName) {
  CXML source("ROOT", m_nDocCodePage);
  if (!source.ParseBuffer(lpText, nLength, nTargetCodePage)) return FALSE;
  return Merge(pTarget, &source, nullptr, 0, lpszSourcePath, bAsChild, bTakeName);
}

BOOL CXML::Merge(XMLNODE* pTarget, CXML* pSource, LPSTR lpszError, int nErrorSize, LPCSTR lpszSourcePath, BOOL bAsChild,
                 BOOL bTakeName) {
  // A document merged into itself would copy nodes while it adds to them.
  if (!pSource || pSource == this) return FALSE;
  if (!pTarget) pTarget = GetRootNode();
  // Without a source path the source's root element is taken, whatever its name.
  XMLNODE* pFrom = lpszSourcePath ? pSource->FindNodeByPath(lpszSourcePath) : pSource->GetRootNode();
  if (!pFrom) {
    NodeMissing(lpszError, nErrorSize, lpszSourcePath ? lpszSourcePath : "root");
    return FALSE;
  }
  if (!pTarget) return FALSE;
  if (bAsChild) {
    // An existing child of that name is reused, and CopyInto then replaces its content, so merging
    // the same source twice does not leave two children.
    XMLNODE* pChild = InsertChildNode(pTarget, pSource->GetNodeName(pFrom), XMLNODE_ELEMENT, XMLINSERT_FIND);
    if (!pChild) return FALSE;
    CopyInto(pChild, pFrom, *pSource);
    return TRUE;
  }
  CopyInto(pTarget, pFrom, *pSource);
  if (bTakeName) SetNodeName(pTarget, pSource->GetNodeName(pFrom));
  return TRUE;
}

// Replaces the attributes and children of pDest by copies of those of pSource; the name of pDest
// is left to the caller. A work list takes the place of recursion, so nesting depth does not use
// up the stack.
void CXML::CopyInto(XMLNODE* pDest, XMLNODE* pSource, CXML& source) {
  struct Pair {
    XMLNODE* pDest;
    XMLNODE* pSource;
  };
  std::vector<Pair> work{{pDest, pSource}};
  while (!work.empty()) {
    Pair pair = work.back();
    work.pop_back();
    RemoveAllAttribs(pair.pDest);
    RemoveChildNodes(pair.pDest, nullptr);
    for (XMLATTRIB* a = source.GetFirstAttrib(pair.pSource); a; a = source.GetNextAttrib(a))
      SetAttribValueByName(pair.pDest, source.GetAttribName(a), source.GetAttribValue(a));
    for (XMLNODE* c = pair.pSource->pFirstChild; c; c = c->pNext) {
      // XMLINSERT_ALWAYS keeps repeated names apart: two item children become two copies instead
      // of the second overwriting the first. Siblings are created in source order here, and the
      // work list only decides when each one is filled.
      XMLNODE* pCopy = InsertChildNode(pair.pDest, source.GetNodeName(c), c->dwType, XMLINSERT_FIND | XMLINSERT_ALWAYS);
      if (pCopy) work.push_back({pCopy, c});
    }
  }
}
