#pragma once

class QCoreApplication;
class QString;
class QTranslator;

namespace etrade {

// The texts of Qt's own parts of the controls (a text or date field's right-click menu:
// 撤销, 复制, 粘贴, 全选) in the program's language, zh_CN, from the Qt translations installed
// with the system. Where they are not installed the controls keep Qt's own English, and the
// program runs as before.
class QtTexts {
public:
    // Loads them from `folder` (the system's translations by default) into `app`, which owns
    // them; none when they are not found there.
    static QTranslator* install(QCoreApplication& app);
    static QTranslator* install(QCoreApplication& app, const QString& folder);
};

}  // namespace etrade
