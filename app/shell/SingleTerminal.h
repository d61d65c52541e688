#pragma once
// One terminal per user folder: two terminals on one home would each save the watch list and
// the settings over what the other saved. The first start holds the user's data folder for
// as long as it runs; a second start is told so and ends. The hold goes with the process, so
// a terminal that crashed or was killed does not block the next start.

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
        // The hold, kept for the whole run; none when refused or when the folder could not
        // be locked at all (a read-only home: refusing that start would lock the user out).
        std::optional<platform::FolderLock> lock;
        bool refused = false;
    };

    // The folder held: the user's data folder, where the watch list lives.
    static std::filesystem::path folder();
    // The folders the terminal saves its files in, the held one first.
    static std::vector<std::filesystem::path> ownFolders();
    // Takes the hold; when another terminal has it, tells the user (over `parent`) and
    // answers refused. Once held, the temporary files of saves cut short are cleared from
    // the held folder, and those untouched for kUnheldTemporaryAge from the other two.
    static Claim claim(QWidget* parent = nullptr);
    static QString refusalText(const std::filesystem::path& folder);
};

}  // namespace etrade
