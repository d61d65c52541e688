// The module's one entry: a web engine view, handed over as a plain widget. The shell
// drives it through its properties, slots and signals by name, so that nothing of the
// engine is linked into the program.
#include "EngineView.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWebEngineView>

// The GUI library's setter of the global shared drawing context; exported for the engines
// that need one, but declared in no public header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The engine draws in contexts shared with one global context, which the application only
// makes at start when asked before it exists. Made at start, that context loads the
// graphics driver, hundreds of milliseconds and tens of megabytes, for every session,
// also those that show no web page; so it is made here, before the first view. No window
// has a drawing context of its own before (the widgets draw in software), so none misses
// the sharing.
void ensureSharedContext() {
    if (QOpenGLContext::globalShareContext()) return;
    // Kept for the process's life, as the engine that uses it.
    static QOpenGLContext* const shared = [] {
        auto* context = new QOpenGLContext;
        context->setFormat(QSurfaceFormat::defaultFormat());
        if (!context->create()) {
            delete context;
            return static_cast<QOpenGLContext*>(nullptr);
        }
        qt_gl_set_global_share_context(context);
        return context;
    }();
    if (shared) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace

QWidget* etradeNewEngineView(QWidget* parent) {
    ensureSharedContext();
    return new QWebEngineView(parent);
}

extern "C" __attribute__((visibility("default"))) QWidget* etrade_webengine_new_view(QWidget* parent) {
    return etradeNewEngineView(parent);
}
