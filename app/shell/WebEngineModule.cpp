/*
 * Resolves two factory functions from a shared library at run time and calls them to make web
 * views, so nothing here links against the engine itself. Both public methods go through module(),
 * whose first call does the loading and whose result, good or bad, they share from then on. A
 * missing factory turns into a null view plus the stored error text.
 */
#include "shell/WebEngineModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace etrade {

namespace {

using NewEngineView = QWidget* (*)(QWidget*);
using NewScriptedView = ScriptedWebView* (*)(QWidget*, const ScriptedWebViewHooks*);

constexpr const char* kModuleFile = "libetrade_webengine.so";

// Where an installed program finds the module, then where the build made it.
QStringList moduleCandidates() {
    QStringList out;
    const QString appDir = QCoreApplication::applicationDirPath();
    // applicationDirPath() needs the application object, so the first request for a view must come
    // after it has been constructed.
    out << appDir + QStringLiteral("/../" ETRADE_WEBENGINE_INSTALL_DIR "/") + QLatin1String(kModuleFile);
    out << QStringLiteral(ETRADE_WEBENGINE_BUILD_PATH);
    return out;
}

struct LoadedModule {
    NewEngineView newView = nullptr;
    NewScriptedView newScriptedView = nullptr;
    QString error;
};

// A failure is kept as well: later calls get the same error and the disk is not searched again.
const LoadedModule& module() {
    // Loaded once and kept for the process's life: engine objects outlive any one pane.
    static const LoadedModule loadedModule = [] {
        LoadedModule m;
        for (const QString& path : moduleCandidates()) {
            if (!QFileInfo::exists(path)) continue;
            QLibrary library(path);
            // The QLibrary object ends with this loop pass while the resolved pointers stay in
            // use, so the library must remain mapped.
            library.setLoadHints(QLibrary::PreventUnloadHint);
            m.newView = reinterpret_cast<NewEngineView>(library.resolve("etrade_webengine_new_view"));
            m.newScriptedView =
                reinterpret_cast<NewScriptedView>(library.resolve("etrade_webengine_new_scripted_view"));
            // A candidate counts only with both factories; otherwise its error is noted and the
            // next path is tried.
            if (m.newView && m.newScriptedView) return m;
            m.error = library.errorString();
        }
        if (m.error.isEmpty()) m.error = QStringLiteral("no web engine module at ") + moduleCandidates().join(", ");
        return m;
    }();
    return loadedModule;
}

}  // namespace

QWidget* WebEngineModule::newView(QWidget* parent, QString* error) {
    const LoadedModule& m = module();
    if (!m.newView) {
        if (error) *error = m.error;
        return nullptr;
    }
    return m.newView(parent);
}

ScriptedWebView* WebEngineModule::newScriptedView(QWidget* parent, const ScriptedWebViewHooks& hooks, QString* error) {
    const LoadedModule& m = module();
    if (!m.newScriptedView) {
        if (error) *error = m.error;
        return nullptr;
    }
    return m.newScriptedView(parent, &hooks);
}

}  // namespace etrade
