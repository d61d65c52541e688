#include "shell/QorWebPage.h"

#include "shell/QorWebViewController.h"

#include "foundation/Log.h"

namespace etrade {

QorWebPage::QorWebPage(QorWebViewController& host, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), host_(host) {}

bool QorWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
    if (!text.starts_with("qor-frame") && !text.starts_with("js-frame")) return true;
    // A frame's own origin is not known here, so only the main page may call.
    if (!isMainFrame || !host_.trustsOrigin(this->url())) {
        platform::Log::warning("web page: call refused from ", this->url().toString().toStdString());
        return false;
    }
    return host_.urlCall(text);
}

void QorWebPage::javaScriptAlert(const QUrl&, const QString&) {}

}  // namespace etrade
