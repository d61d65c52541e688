#pragma once
// The user's standard folders on XDG, standing in for the macOS search-path folders.
//
//   applicationSupport() -> $XDG_DATA_HOME, else ~/.local/share
//   caches()             -> $XDG_CACHE_HOME, else ~/.cache
//   documents()          -> $XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR in
//                           $XDG_CONFIG_HOME/user-dirs.dirs (~/.config), else the data
//                           folder (a desktop without user folders has no ~/Documents)
//   configuration()      -> $XDG_CONFIG_HOME, else ~/.config
//
// The environment is read on every call, so tests can point HOME and XDG_* at a temporary
// folder. Relative XDG values are ignored, as the XDG rules say. Folders are not created.

#include <filesystem>

namespace platform {

class StandardPaths {
public:
    static std::filesystem::path home();
    static std::filesystem::path applicationSupport();
    static std::filesystem::path caches();
    static std::filesystem::path documents();
    static std::filesystem::path configuration();
};

}  // namespace platform
