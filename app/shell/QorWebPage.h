#pragma once
// The page of a web page host: hands the page's "qor-frame" calls to the host, but only from
// pages the host trusts, and shows no script alerts.

#include <QWebEnginePage>

namespace etrade {

class QorWebViewController;

class QorWebPage final : public QWebEnginePage {
    Q_OBJECT
public:
    QorWebPage(QorWebViewController& host, QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;

private:
    QorWebViewController& host_;
};

}  // namespace etrade
