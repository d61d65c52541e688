#pragma once
// Hosts one web page and lets it call the application through "qor-frame" navigations:
// trade queries on the trade connection, the application's in-memory store, files inside
// the unpacked "home" folder and file transfers of the session bridge. Main thread only.

#include "shell/QorVCProtocol1.h"
#include "shell/ScriptedWebView.h"
#include "shell/WebBridgeHost.h"
#include "shell/WebCallDispatcher.h"
#include "shell/WebTradeQuery.h"

#include "records/AsyncRecvDelegate.h"
#include "uikit/WeakDelegate.h"

#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace etrade {

class EGetData;
class qorMacAppDelegate;

class QorWebViewController : public QWidget, public AsyncRecvDelegate, public QorVCProtocol1, private WebBridgeHost {
    Q_OBJECT
public:
    static constexpr int kWidth = 750;
    static constexpr int kHeight = 600;

    // `url` is a full "http://" or "https://" address or a path inside "home/webApp/app" of
    // `cachesFolder` (the unpacked web application). The delegate and hub may be absent.
    QorWebViewController(EGetData* hub, std::string url, qorMacAppDelegate* appdelegate,
                         std::filesystem::path cachesFolder, QWidget* parent = nullptr);
    ~QorWebViewController() override;

    // Builds the web view and loads the page; done once, at the latest when first shown.
    void viewDidLoad();
    // Registers with the trade connection's answer registry; the index goes to m_tradeindex.
    // viewDidLoad registers with the hub's own registry unless this was done before.
    void registerWith(const std::function<std::int32_t(AsyncRecvDelegate*)>& registry);

    // False when the URL was a call of the page, true when the web view may follow it.
    bool urlCall(const std::string& url);
    // A call the page made: carried out when it comes from the main frame of a trusted page.
    void pageCall(const QUrl& call, const QUrl& page, bool mainFrame);
    // Pages allowed to call: files inside "home", and https pages of these origins
    // ("https://host" or "https://host:port").
    bool trustsOrigin(const QUrl& page) const;
    void setTrustedOrigins(std::vector<std::string> origins) { trustedOrigins_ = std::move(origins); }
    const std::vector<std::string>& trustedOrigins() const { return trustedOrigins_; }
    // "https://host" or "https://host:port" of an https address; empty for any other.
    static std::string originOf(const QUrl& page);

    using AsyncRecvDelegate::OnReceiveData;
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    void OnPushVC(const std::map<std::string, std::string>& message) override { (void)message; }

    QorVCProtocol1* vcdelegate() const { return vcdelegate_.get(); }
    void setVcdelegate(QorVCProtocol1* delegate) { vcdelegate_ = delegate; }

    // Sends the page's trade queries: request index, window index, session, function id and
    // the request line. With a hub they go out on its trade channel; tests put others in.
    using TradeQuerySender = WebTradeQuery::Sender;
    void setTradeQuerySender(TradeQuerySender sender) { tradeQuerySender_ = std::move(sender); }
    // The https origins the broker configuration trusts (none without one).
    static std::vector<std::string> configuredOrigins(EGetData* hub);
    // The hub's trade answer registry; empty without a trade connection.
    static std::function<std::int32_t(AsyncRecvDelegate*)> tradeRegistry(EGetData* hub);

    // The engine's view once the page is loading; null before, or without the engine.
    QWidget* webView() const { return m_webView; }
    const std::string& url() const { return m_url; }
    std::uint64_t tradeindex() const { return m_tradeindex; }
    std::filesystem::path pageFile() const;

Q_SIGNALS:
    // The page finished loading, well or not.
    void pageLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void answerPage(const DSWebParam& call, const std::string& payload) override;
    std::any cacheValue(const std::string& key) override;
    void setCacheValue(const std::string& key, std::any value) override;
    bool startTransfer(Transfer kind, const std::string& localPath, const std::string& remoteName,
                       std::function<void(const WebTransferResult&)> done) override;
    void sendTradeQuery(std::int16_t reqIndex, std::int32_t funcId, const WebTradeRequest& request) override;
    std::string account() override;
    std::string timestamp() override;
    void pushVC(const std::map<std::string, std::string>& message) override;

    EGetData* m_eGetData;
    qorMacAppDelegate* m_appdelegate;
    std::string m_url;
    std::filesystem::path caches_;
    WebCallDispatcher dispatcher_;
    ScriptedWebView* view_ = nullptr;  // lives as long as m_webView, its widget
    QWidget* m_webView = nullptr;
    std::uint64_t m_tradeindex = 0;
    DelegateRef<QorVCProtocol1> vcdelegate_;
    TradeQuerySender tradeQuerySender_;
    std::vector<std::string> trustedOrigins_;
};

}  // namespace etrade
