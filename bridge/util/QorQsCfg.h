#pragma once
// Reads and writes values of private-profile (INI) files through the runtime library's
// profile layer: by default "syscfg/qscfg.ini" in the home folder (QorUtil::GetHomePath),
// else a file the caller names. Values are read into 256 bytes, so a stored value longer
// than 255 bytes comes back cut to 255; they are decoded in the caller's encoding (nothing
// when the bytes are not valid in it). Section and key names are written as given (UTF-8).
//
// No state of its own: the profile layer keeps its cache of parsed files. The shared
// instance is made once, safely from any thread; callers use it on the main thread.

#include "bridge/StringEncoding.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bridge {

class QorQsCfg {
public:
    static QorQsCfg& sharedInstance();

    // The value from "syscfg/qscfg.ini"; nothing for an empty section or key, an absent or
    // empty value, or bytes not valid in the encoding.
    std::optional<std::string> GetValue(std::string_view section, std::string_view key, StringEncoding encoding) const;
    // The same, else the default (nothing counting as ""): never nothing.
    std::string GetValueKeyDefauleEncoding(std::string_view section, std::string_view key,
                                           std::optional<std::string_view> defaule, StringEncoding encoding) const;
    // The value from the named file.
    std::optional<std::string> GetValueDomainKeyEncoding(std::string_view file, std::string_view section,
                                                         std::string_view key, StringEncoding encoding) const;
    std::string GetValue(std::string_view file, std::string_view section, std::string_view key,
                         std::optional<std::string_view> defaule, StringEncoding encoding) const;
    // Clears the whole buffer, then (file, section and key given) reads the file's own bytes
    // of the value, or the default in GBK, into it, cut to fit with a terminating zero.
    void GetValue(std::string_view file, std::string_view section, std::string_view key,
                  std::optional<std::string_view> defaule, std::span<char> buf) const;

    // Writes the value (nothing: no write, false) to "syscfg/qscfg.ini"; with GB18030 the
    // value is stored in that encoding (GBK's bytes for every character GBK has), else as
    // UTF-8. True only when the file was written.
    bool SetValue(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                  StringEncoding encoding) const;
    bool SetValue(std::string_view file, std::string_view section, std::string_view key,
                  std::optional<std::string_view> value, StringEncoding encoding) const;

    static std::string DefaultFile();

private:
    QorQsCfg() = default;
};

}  // namespace bridge
