#pragma once
// An in-memory profile for the container tests: a small element tree with attributes,
// comments and CDATA nodes, the storing flag and the option bits, and sections over it.

#include "clib/IProfileSection.h"

#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

struct MemNode {
  enum Kind { kElement, kComment, kCData };
  Kind kind = kElement;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<std::unique_ptr<MemNode>> children;

  MemNode* Add(const std::string& childName, Kind childKind = kElement) {
    children.push_back(std::make_unique<MemNode>());
    children.back()->kind = childKind;
    children.back()->name = childName;
    return children.back().get();
  }
  MemNode* AddItem(std::vector<std::pair<std::string, std::string>> itemAttrs) {
    MemNode* n = Add("ITEM");
    n->attrs = std::move(itemAttrs);
    return n;
  }
  const std::string* Attr(const std::string& attrName) const {
    for (const auto& a : attrs)
      if (a.first == attrName) return &a.second;
    return nullptr;
  }
  std::vector<MemNode*> Items(const char* childName = "ITEM") const {
    std::vector<MemNode*> out;
    for (const auto& c : children)
      if (c->kind == kElement && strcasecmp(c->name.c_str(), childName) == 0) out.push_back(c.get());
    return out;
  }
  // "ITEM" attribute texts of one name in document order; "-" for an absent attribute.
  std::vector<std::string> ItemValues(const char* attrName = "VALUE") const {
    std::vector<std::string> out;
    for (MemNode* n : Items()) out.push_back(n->Attr(attrName) ? *n->Attr(attrName) : "-");
    return out;
  }
};

struct MemProfile {
  bool storing = false;
  DWORD options = 0;
};

class CMemProfileSection : public IProfileSection {
 public:
  CMemProfileSection(MemProfile* profile, MemNode* node, const MemNode* defaults = nullptr)
      : m_profile(profile), m_node(node), m_defaults(defaults) {}

  BOOL IsStoring() const override { return m_profile->storing; }
  DWORD GetOptions() const override { return m_profile->options; }
  BOOL GetAttribute(LPCSTR name, TClibStr& text) const override {
    const std::string* v = m_node ? m_node->Attr(name) : nullptr;
    if (!v) return FALSE;
    text = v->c_str();
    return TRUE;
  }
  BOOL GetDefaultAttribute(LPCSTR name, TClibStr& text) const override {
    const std::string* v = m_defaults ? m_defaults->Attr(name) : nullptr;
    if (!v) return FALSE;
    text = v->c_str();
    return TRUE;
  }
  void SetAttribute(LPCSTR name, LPCSTR text) override {
    if (!m_node) return;
    for (auto& a : m_node->attrs)
      if (a.first == name) {
        a.second = text;
        return;
      }
    m_node->attrs.emplace_back(name, text);
  }
  void RemoveAttribute(LPCSTR name) override {
    if (!m_node) return;
    auto& v = m_node->attrs;
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it->first == name) {
        v.erase(it);
        return;
      }
  }
  void EnumChildren(LPCSTR name, int nCount, const std::function<BOOL(IProfileSection&)>& visit) override {
    if (!m_node) return;
    auto matches = [name](const MemNode& n) {
      return n.kind == MemNode::kElement && strcasecmp(n.name.c_str(), name) == 0;
    };
    if (m_profile->storing && nCount >= 0) {
      auto& c = m_node->children;
      std::vector<std::unique_ptr<MemNode>> kept;
      for (auto& n : c)
        if (!matches(*n)) kept.push_back(std::move(n));
      c = std::move(kept);
      for (int i = 0; i < nCount; ++i) m_node->Add(name);
    }
    for (size_t i = 0; i < m_node->children.size(); ++i) {
      MemNode* child = m_node->children[i].get();
      if (!matches(*child)) continue;
      CMemProfileSection section(m_profile, child);
      if (!visit(section)) return;
    }
  }

 private:
  MemProfile* m_profile;
  MemNode* m_node;
  const MemNode* m_defaults;
};

// A section and its profile in one, for short tests.
struct MemSection {
  MemProfile profile;
  MemNode root;
  CMemProfileSection Section() { return CMemProfileSection(&profile, &root); }
  void Store(DWORD options = 0) {
    profile.storing = true;
    profile.options = options;
  }
  void Load(DWORD options = 0) {
    profile.storing = false;
    profile.options = options;
  }
};
