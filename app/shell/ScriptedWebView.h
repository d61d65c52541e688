#pragma once
// The web engine as a page host sees it: a view whose page hands the navigations to the call
// schemes ("qor-frame", "js-frame") to the host instead of following them, shows no script
// alerts and runs the host's answers as scripts. Views come from the web engine module, so
// that the program links nothing of the engine and loads it with the first page.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace etrade {

struct ScriptedWebViewHooks {
    // A call of the page: its address, the address of the page that made it and whether its
    // main frame did. The view never follows a call.
    std::function<void(const QUrl& call, const QUrl& page, bool mainFrame)> call;
    // The page finished loading, well or not.
    std::function<void(bool ok)> loaded;
};

class ScriptedWebView {
public:
    // The view's widget, owned by the parent it was made with; this object lives as long.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void runJavaScript(const QString& script) = 0;

protected:
    ~ScriptedWebView() = default;
};

}  // namespace etrade
