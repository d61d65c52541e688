// The module's one entry: a web engine view, handed over as a plain widget. The shell
// drives it through its properties, slots and signals by name, so that nothing of the
// engine is linked into the program.
#include <QWebEngineView>

extern "C" __attribute__((visibility("default"))) QWidget* etrade_webengine_new_view(QWidget* parent) {
    return new QWebEngineView(parent);
}
