/*
 * Words the notice about settings files that could not be used and keeps it to one box. What a box
 * has told sits in a ToldFiles object that is its child, so toldOnScreen can find the box and its
 * text can be rebuilt whole. Both tell and tellToo look for such a box first, add to it if it is
 * there, and otherwise raise a new one and attach a ToldFiles.
 */
#include "shell/DamagedSettings.h"

#include "ui/Alert.h"
#include "uikit/FileErrorText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

namespace etrade {

// A file with a reason in unreadable goes to that group whatever setAside says. One file set aside
// and one unreadable give three paragraphs: where the copy lies, the return to defaults, and the
// unreadable file with its reason.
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

namespace {

// What the notice on screen tells, kept with it: files met later (the login reads more of
// them) join it rather than stacking a second notice over the first.
class ToldFiles : public QObject {
public:
    static constexpr const char* kName = "damagedSettingsFiles";
    // The notice is the parent and owns this object, so the record goes when the box does.
    explicit ToldFiles(QObject* notice) : QObject(notice) { setObjectName(QLatin1String(kName)); }
    std::vector<localCache::DamagedFile> files;
    QStringList others;  // the texts of tellToo

    QString text() const {
        QStringList parts;
        if (!files.empty()) parts << DamagedSettings::text(files);
        parts << others;
        return parts.join('\n');
    }
};

// ToldFiles has no Q_OBJECT, so dynamic_cast is what recognises it. A hidden notice is passed
// over, since text added there would not be seen.
ToldFiles* toldOnScreen() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* told = dynamic_cast<ToldFiles*>(
                window->findChild<QObject*>(QLatin1String(ToldFiles::kName), Qt::FindDirectChildrenOnly));
            told && window->isVisible())
            return told;
    return nullptr;
}

}  // namespace

bool DamagedSettings::tell(localCache& cache, QWidget* parent) {
    auto files = cache.takeSetAside();
    if (files.empty()) return false;
    // The reason in the program's words, not the system's.
    for (localCache::DamagedFile& file : files)
        if (const std::error_code error = cache.readErrorOf(file.path); error && !file.unreadable.empty())
            file.unreadable = FileErrorText::reason(error).toStdString();
    if (ToldFiles* told = toldOnScreen()) {
        told->files.insert(told->files.end(), files.begin(), files.end());
        if (auto* notice = qobject_cast<QMessageBox*>(told->parent())) notice->setText(told->text());
        return true;
    }
    // The text is made before the files are moved into the record. The QPointer turns null if the
    // box is already destroyed, and then nothing is attached.
    const QPointer<QWidget> notice = platform::ui::Alert::notice(platform::ui::Alert::kTitle, text(files), parent);
    if (notice) (new ToldFiles(notice))->files = std::move(files);
    return true;
}

void DamagedSettings::tellToo(const QString& text, QWidget* parent) {
    if (ToldFiles* told = toldOnScreen()) {
        // A text this notice already shows is not added twice.
        if (told->others.contains(text)) return;
        told->others << text;
        if (auto* notice = qobject_cast<QMessageBox*>(told->parent())) notice->setText(told->text());
        return;
    }
    const QPointer<QWidget> notice = platform::ui::Alert::notice(platform::ui::Alert::kTitle, text, parent);
    if (notice) (new ToldFiles(notice))->others << text;
}

}  // namespace etrade
