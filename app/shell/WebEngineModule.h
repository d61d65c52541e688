#pragma once

#include "shell/ScriptedWebView.h"

#include <QString>

class QWidget;

namespace etrade {

// Loads the web engine module on the first call, never at start: the engine's libraries
// cost start-up time and memory that a session showing no web page should not pay.
class WebEngineModule {
public:
    // A new web engine view, or null when the module cannot be loaded (then `error` tells
    // why). The view loads an address through its "url" property and has the slots back(),
    // forward() and reload() and the signals loadStarted() and loadFinished(bool).
    static QWidget* newView(QWidget* parent, QString* error = nullptr);
    // A page host's view (see ScriptedWebView), or null when the module cannot be loaded.
    static ScriptedWebView* newScriptedView(QWidget* parent, const ScriptedWebViewHooks& hooks,
                                            QString* error = nullptr);
};

}  // namespace etrade
