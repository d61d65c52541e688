/*
 * Keeps one process-wide string behind one mutex, held for each read and change.
 */
#include "docs/XmlDigestKey.h"

#include <mutex>

namespace {

// Created on first use, so static initialisers elsewhere may call in.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::string& Store() {
  static std::string key = XmlDigestKey::kDefault;
  return key;
}

}  // namespace

std::string XmlDigestKey::Get() {
  std::lock_guard<std::mutex> g(Lock());
  return Store();
}

bool XmlDigestKey::Set(const std::string& key) {
  if (key.empty()) return false;
  std::lock_guard<std::mutex> g(Lock());
  Store() = key;
  return true;
}

void XmlDigestKey::Reset() {
  std::lock_guard<std::mutex> g(Lock());
  Store() = kDefault;
}
