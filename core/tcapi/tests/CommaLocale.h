#pragma once
// Switches LC_NUMERIC to a locale that writes a comma as the decimal point while it lives,
// so that tests show which readers and writers ignore the locale.

#include <clocale>
#include <string>

// NOLINTBEGIN(concurrency-mt-unsafe): a test switches the locale while it runs alone
class CommaLocale {
 public:
  CommaLocale() : m_old(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
      if (std::setlocale(LC_NUMERIC, name)) {
        m_bActive = true;
        break;
      }
    }
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool active() const { return m_bActive; }

 private:
  std::string m_old;
  bool m_bActive = false;
};
// NOLINTEND(concurrency-mt-unsafe)
