/*
 * Swaps part of the process environment for the object's lifetime: the constructor saves and
 * unsets each listed variable before it sets HOME, and the destructor restores them from that
 * saved list. The folder belongs to dir_, so it is removed only after the destructor's body has
 * run.
 */
#include "testsupport/TempHome.h"

#include <cstdlib>

namespace platform::test {

namespace {

constexpr const char* kVariables[] = {"HOME",           "XDG_DATA_HOME",    "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                                      "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"};

}  // namespace

// NOLINTBEGIN(concurrency-mt-unsafe): a test changes its environment before it starts threads
// and puts it back after they end.
TempHome::TempHome() {
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // A variable that was not set is kept as nullopt, so that the destructor unsets it again.
        saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
    ::setenv("HOME", path().c_str(), 1);
}

TempHome::~TempHome() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

// The variables set here are all in kVariables, so the destructor undoes them too.
void TempHome::useXdgFolders() {
    ::setenv("XDG_CONFIG_HOME", (path() / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (path() / "state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (path() / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (path() / "data").c_str(), 1);
}
// NOLINTEND(concurrency-mt-unsafe)

}  // namespace platform::test
