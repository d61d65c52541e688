/*
 * Loads Qt's own Chinese texts into a translator that the application owns and installs it; if the
 * load fails, the translator is deleted and null returned.
 */
#include "shell/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace etrade {

QTranslator* QtTexts::install(QCoreApplication& app) {
    return install(app, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QTranslator* QtTexts::install(QCoreApplication& app, const QString& folder) {
    auto* texts = new QTranslator(&app);
    // Looks for qtbase_zh_CN first, then for less specific names such as qtbase_zh.
    if (!texts->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     folder)) {
        delete texts;
        return nullptr;
    }
    QCoreApplication::installTranslator(texts);
    return texts;
}

}  // namespace etrade
