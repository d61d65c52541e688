#include "shell/SingleTerminal.h"

#include "records/localCache.h"
#include "ui/Alert.h"

#include "foundation/FileIO.h"
#include "foundation/Log.h"
#include "foundation/StandardPaths.h"

namespace etrade {

std::filesystem::path SingleTerminal::folder() { return localCache::baseFolder(); }

std::vector<std::filesystem::path> SingleTerminal::ownFolders() {
    return {localCache::baseFolder(), platform::StandardPaths::documents() / localCache::kCachesFolder,
            platform::StandardPaths::configuration() / localCache::kBaseFolder};
}

QString SingleTerminal::refusalText(const std::filesystem::path& folder) {
    return QStringLiteral("另一个终端正在使用本用户的数据目录：\n%1\n两个终端同时运行会互相覆盖自选股和设置，"
                          "本次启动将退出。请使用已打开的终端。")
        .arg(QString::fromStdString(folder.string()));
}

SingleTerminal::Claim SingleTerminal::claim(QWidget* parent) {
    Claim out;
    const std::filesystem::path where = folder();
    std::error_code error;
    out.lock = platform::FolderLock::take(where, kLockName, error);
    if (out.lock) {
        // No other terminal writes in the held folder now: a temporary file of a save there is
        // what a run cut short between its write and its rename left behind. The other
        // folders are shared by terminals of other data folders, which may be saving in them
        // this moment; there only a temporary no save has touched for long is left over.
        std::size_t cleared = 0;
        const auto folders = ownFolders();
        for (std::size_t i = 0; i < folders.size(); ++i)
            cleared += platform::FileIO::removeStaleTemporaries(folders[i],
                                                                i == 0 ? std::chrono::seconds(0) : kUnheldTemporaryAge);
        if (cleared > 0) platform::Log::info("removed ", cleared, " temporary files of saves cut short");
        return out;
    }
    if (!platform::FolderLock::isHeldElsewhere(error)) {
        platform::Log::warning("user folder ", where.string(), " not locked: ", error.message(),
                               "; a second terminal on it would not be stopped");
        return out;
    }
    platform::Log::warning("another terminal holds ", where.string(), "; this one ends");
    out.refused = true;
    platform::ui::Alert::show(refusalText(where), false, parent);
    return out;
}

}  // namespace etrade
