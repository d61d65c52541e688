#include "shell/SingleTerminal.h"

#include "records/localCache.h"
#include "ui/Alert.h"

#include "foundation/FileIO.h"
#include "foundation/Log.h"
#include "foundation/StandardPaths.h"

#include <algorithm>

namespace etrade {

std::filesystem::path SingleTerminal::folder() { return localCache::baseFolder(); }

std::vector<std::filesystem::path> SingleTerminal::ownFolders() {
    return {localCache::baseFolder(), platform::StandardPaths::documents() / localCache::kCachesFolder,
            platform::StandardPaths::configuration() / localCache::kBaseFolder};
}

QString SingleTerminal::refusalText(const std::filesystem::path& folder) {
    return QStringLiteral("另一个终端正在使用本用户的数据目录：\n%1\n两个终端同时运行会互相覆盖自选股、设置和委托记录，"
                          "本次启动将退出。请使用已打开的终端。")
        .arg(QString::fromStdString(folder.string()));
}

SingleTerminal::Claim SingleTerminal::claim(QWidget* parent) {
    Claim out;
    const auto folders = ownFolders();
    std::vector<std::filesystem::path> held;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::filesystem::path& where = folders[i];
        std::error_code error;
        // One folder named twice (the configuration folder set to the data folder) is held
        // once: a second hold in one process would refuse the start.
        std::filesystem::path same = std::filesystem::weakly_canonical(where, error);
        if (error) same = where;
        if (std::find(held.begin(), held.end(), same) != held.end()) continue;
        std::optional<platform::FolderLock> lock = platform::FolderLock::take(where, kLockName, error);
        if (lock) {
            held.push_back(same);
            if (i == 0)
                out.lock = std::move(lock);
            else
                out.others.push_back(std::move(*lock));
            continue;
        }
        if (!platform::FolderLock::isHeldElsewhere(error)) {
            platform::Log::warning("folder ", where.string(), " not locked: ", error.message(),
                                   "; a second terminal on it would not be stopped");
            continue;
        }
        platform::Log::warning("another terminal holds ", where.string(), "; this one ends");
        out = Claim();
        out.refused = true;
        platform::ui::Alert::show(refusalText(where), false, parent);
        return out;
    }
    if (!out.lock) return out;
    // No other terminal writes in the data folder now: a temporary file of a save there is
    // what a run cut short between its write and its rename left behind. In the other
    // folders only a temporary no save has touched for long is taken as left over: one that
    // could not be held may be another terminal's still.
    std::size_t cleared = 0;
    for (std::size_t i = 0; i < folders.size(); ++i)
        cleared += platform::FileIO::removeStaleTemporaries(folders[i],
                                                            i == 0 ? std::chrono::seconds(0) : kUnheldTemporaryAge);
    if (cleared > 0) platform::Log::info("removed ", cleared, " temporary files of saves cut short");
    return out;
}

}  // namespace etrade
