#pragma once
// The contents of the library's array and list in order, as vectors that EXPECT_EQ can
// compare and print.

#include "clib/TClibArray.h"
#include "clib/TClibList.h"
#include "clib/TClibStr.h"

#include <string>
#include <vector>

namespace clibtest {

template <typename T>
std::vector<T> Values(const TClibArray<T>& a) {
  return std::vector<T>(a.GetData(), a.GetData() + a.GetSize());
}

template <typename T>
std::vector<T> Values(const TClibList<T>& l) {
  std::vector<T> out;
  for (auto* n = l.m_pNodeHead; n; n = n->pNext) out.push_back(n->data);
  return out;
}

inline std::vector<std::string> Texts(const TClibArray<TClibStr>& a) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(a.GetSize()));
  for (int i = 0; i < a.GetSize(); ++i) out.emplace_back(a[i].GetString());
  return out;
}

inline std::vector<std::string> Texts(const TClibList<TClibStr>& l) {
  std::vector<std::string> out;
  for (auto* n = l.m_pNodeHead; n; n = n->pNext) out.emplace_back(n->data.GetString());
  return out;
}

}  // namespace clibtest
