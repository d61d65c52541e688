#pragma once
// One terminal per user folder: two terminals on one home would each save the watch list and
// the settings over what the other saved, and two on one documents folder each write the owed
// requests of the accounts over the other's. The first start holds every folder the terminal
// keeps files in for as long as it runs; a second start that shares any of them is told so
// and ends. The hold goes with the process, so a terminal that crashed or was killed does not
// block the next start.

#include "foundation/FolderLock.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

class QWidget;

namespace etrade {

class SingleTerminal {
public:
    static constexpr const char* kLockName = "etrade.lock";
    // How long a temporary in a folder the hold does not cover stays untouched before it is
    // taken as left over: far longer than any save writes it.
    static constexpr std::chrono::seconds kUnheldTemporaryAge{3600};

    struct Claim {
        // The hold on the data folder, kept for the whole run; none when refused or when the
        // folder could not be locked at all (a read-only home: refusing that start would lock
        // the user out).
        std::optional<platform::FolderLock> lock;
        // The holds on the other folders it saves in, the same.
        std::vector<platform::FolderLock> others;
        bool refused = false;
    };

    // The first folder held: the user's data folder, where the watch list lives.
    static std::filesystem::path folder();
    // The folders the terminal saves its files in, each held, the data folder first.
    static std::vector<std::filesystem::path> ownFolders();
    // Takes the holds; when another terminal has one, tells the user (over `parent`) and
    // answers refused. Once held, the temporary files of saves cut short are cleared from
    // the data folder, and those untouched for kUnheldTemporaryAge from the other two (one
    // that could not be locked may be shared still).
    static Claim claim(QWidget* parent = nullptr);
    static QString refusalText(const std::filesystem::path& folder);
};

}  // namespace etrade
