// The module's page host view: the engine's side of a page that calls the terminal.
#include "EngineView.h"

#include "shell/ScriptedWebView.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <string>
#include <utility>

namespace {

constexpr const char* kAgentSuffix = " QorIOS/1.00  QorMacOS/1.00";

constexpr const char* kCallSchemes[] = {"qor-frame", "js-frame"};

// The page's calls are navigations that are never followed; should anything of a page ask for
// an address of a call scheme all the same, the request is refused.
class CallSchemeRefusal final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

void prepareProfile(QWebEngineProfile& profile) {
    const QString agent = profile.httpUserAgent();
    if (!agent.endsWith(QLatin1String(kAgentSuffix))) profile.setHttpUserAgent(agent + QLatin1String(kAgentSuffix));
    for (const char* scheme : kCallSchemes)
        if (!profile.urlSchemeHandler(scheme)) profile.installUrlSchemeHandler(scheme, new CallSchemeRefusal(&profile));
}

bool isCall(const QUrl& url) {
    const QString scheme = url.scheme();
    for (const char* call : kCallSchemes)
        if (scheme == QLatin1String(call)) return true;
    return false;
}

class CallingPage final : public QWebEnginePage {
public:
    CallingPage(QWebEngineProfile* profile, QObject* parent, etrade::ScriptedWebViewHooks hooks)
        : QWebEnginePage(profile, parent), hooks_(std::move(hooks)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isCall(url)) return true;
        if (hooks_.call) hooks_.call(url, this->url(), isMainFrame);
        return false;
    }
    void javaScriptAlert(const QUrl&, const QString&) override {}

private:
    etrade::ScriptedWebViewHooks hooks_;
};

class ScriptedEngineView final : public etrade::ScriptedWebView {
public:
    ScriptedEngineView(QWidget* parent, etrade::ScriptedWebViewHooks hooks)
        : view_(static_cast<QWebEngineView*>(etradeNewEngineView(parent))) {
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        auto loaded = hooks.loaded;
        page_ = new CallingPage(profile, view_, std::move(hooks));
        // After the page: the engine starts with the first page and sets its own agent then.
        prepareProfile(*profile);
        view_->setPage(page_);
        if (loaded) QObject::connect(page_, &QWebEnginePage::loadFinished, view_, std::move(loaded));
    }

    QWidget* widget() override { return view_; }
    void load(const QUrl& url) override { view_->load(url); }
    void runJavaScript(const QString& script) override { page_->runJavaScript(script); }

private:
    QWebEngineView* view_;
    CallingPage* page_ = nullptr;
};

}  // namespace

// The view is kept with its widget: it goes when the widget's parent deletes the widget.
extern "C" __attribute__((visibility("default"))) etrade::ScriptedWebView*
etrade_webengine_new_scripted_view(QWidget* parent, const etrade::ScriptedWebViewHooks* hooks) {
    auto* view = new ScriptedEngineView(parent, hooks ? *hooks : etrade::ScriptedWebViewHooks{});
    QObject::connect(view->widget(), &QObject::destroyed, [view] { delete view; });
    return view;
}
