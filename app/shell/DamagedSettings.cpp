#include "shell/DamagedSettings.h"

#include "ui/Alert.h"

#include <QStringList>

namespace etrade {

QString DamagedSettings::text(const std::vector<localCache::DamagedFile>& files) {
    QStringList kept;
    QStringList stayed;
    QStringList unreadable;
    for (const localCache::DamagedFile& file : files) {
        const QString path = QString::fromStdString(file.path);
        if (!file.unreadable.empty())
            unreadable << QStringLiteral("%1\n（%2）").arg(path, QString::fromStdString(file.unreadable));
        else
            (file.setAside ? kept : stayed) << path;
    }
    QStringList parts;
    if (!kept.empty()) parts << QStringLiteral("设置文件已损坏，无法读出，已另存为：\n%1").arg(kept.join('\n'));
    if (!stayed.empty()) parts << QStringLiteral("设置文件已损坏，无法读出，也无法另存：\n%1").arg(stayed.join('\n'));
    if (!kept.empty() || !stayed.empty()) parts << QStringLiteral("这些设置已恢复为默认值，请重新设置。");
    // The user's file is whole: nothing of this run is saved over it.
    if (!unreadable.empty())
        parts << QStringLiteral("设置文件无法读取，本次运行使用默认值，文件保持原样，不会被改写：\n%1")
                     .arg(unreadable.join('\n'));
    return parts.join('\n');
}

bool DamagedSettings::tell(localCache& cache, QWidget* parent) {
    const auto files = cache.takeSetAside();
    if (files.empty()) return false;
    platform::ui::Alert::notice(platform::ui::Alert::kTitle, text(files), parent);
    return true;
}

}  // namespace etrade
