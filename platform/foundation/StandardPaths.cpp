#include "foundation/StandardPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace platform {

namespace {

std::filesystem::path absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v && v[0] == '/') return v;
    return {};
}

// The value of `key` in a user-dirs.dirs file: KEY="$HOME/Folder" or KEY="/abs/path".
std::filesystem::path userDir(const std::filesystem::path& file, const std::string& key,
                              const std::filesystem::path& home) {
    std::ifstream in(file);
    std::string line;
    const std::string prefix = key + "=\"";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        auto end = line.find('"', prefix.size());
        if (end == std::string::npos) continue;
        std::string value = line.substr(prefix.size(), end - prefix.size());
        if (value.rfind("$HOME/", 0) == 0) return home / value.substr(6);
        if (value == "$HOME") return {};  // documents at HOME itself means "not set" to the XDG tools
        if (!value.empty() && value[0] == '/') return value;
    }
    return {};
}

}  // namespace

std::filesystem::path StandardPaths::home() {
    if (auto h = absoluteEnv("HOME"); !h.empty()) return h;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

std::filesystem::path StandardPaths::applicationSupport() {
    if (auto p = absoluteEnv("XDG_DATA_HOME"); !p.empty()) return p;
    return home() / ".local" / "share";
}

std::filesystem::path StandardPaths::caches() {
    if (auto p = absoluteEnv("XDG_CACHE_HOME"); !p.empty()) return p;
    return home() / ".cache";
}

std::filesystem::path StandardPaths::documents() {
    if (auto p = absoluteEnv("XDG_DOCUMENTS_DIR"); !p.empty()) return p;
    if (auto p = userDir(configuration() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR", home()); !p.empty()) return p;
    return applicationSupport();
}

std::filesystem::path StandardPaths::configuration() {
    if (auto p = absoluteEnv("XDG_CONFIG_HOME"); !p.empty()) return p;
    return home() / ".config";
}

}  // namespace platform
