#include "shell/DamagedSettings.h"

#include "ui/Alert.h"

#include <QStringList>

namespace etrade {

QString DamagedSettings::text(const std::vector<localCache::DamagedFile>& files) {
    QStringList kept;
    QStringList stayed;
    for (const localCache::DamagedFile& file : files)
        (file.setAside ? kept : stayed) << QString::fromStdString(file.path);
    QStringList parts;
    if (!kept.empty()) parts << QStringLiteral("设置文件已损坏，无法读出，已另存为：\n%1").arg(kept.join('\n'));
    if (!stayed.empty()) parts << QStringLiteral("设置文件已损坏，无法读出，也无法另存：\n%1").arg(stayed.join('\n'));
    parts << QStringLiteral("这些设置已恢复为默认值，请重新设置。");
    return parts.join('\n');
}

bool DamagedSettings::tell(localCache& cache, QWidget* parent) {
    const auto files = cache.takeSetAside();
    if (files.empty()) return false;
    platform::ui::Alert::notice(platform::ui::Alert::kTitle, text(files), parent);
    return true;
}

}  // namespace etrade
