/*
 * Shows one page in a script-capable web view and carries out the calls the page makes. The view
 * is built on the first show; its call hook checks where a call comes from and passes it to the
 * dispatcher, which works back through the private WebBridgeHost overrides here for queries,
 * stored values, transfers and answers. Trade answers come in through OnReceiveData, under the
 * index that registration gave. Hub, delegate and web engine may each be absent: the methods then
 * return empty values or drop the work.
 */
#include "shell/QorWebViewController.h"

#include "shell/WebAnswer.h"
#include "shell/WebEngineModule.h"
#include "shell/WebTradeQuery.h"
#include "shell/WebTransfers.h"
#include "shell/qorMacAppDelegate.h"

#include "quote/HubSides.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"

#include "trade/ETradeComm.h"

#include "records/ClientInfo.h"
#include "records/QsConfig.h"

#include "foundation/Log.h"

#include <QDateTime>
#include <QVBoxLayout>

namespace etrade {

// Members are built in their declared order: caches_ has to stay declared before dispatcher_,
// whose home folder is made from it, as cachesFolder is already moved from by then.
QorWebViewController::QorWebViewController(EGetData* hub, std::string url, qorMacAppDelegate* appdelegate,
                                           std::filesystem::path cachesFolder, QWidget* parent)
    : QWidget(parent), m_eGetData(hub), m_appdelegate(appdelegate), m_url(std::move(url)),
      caches_(std::move(cachesFolder)), dispatcher_(*this, WebHomeFolder(caches_ / "home")),
      tradeQuerySender_(WebTradeQuery::hubSender(hub)), trustedOrigins_(configuredOrigins(hub)) {
    platform::Log::info("loadview");
    resize(kWidth, kHeight);
}

std::vector<std::string> QorWebViewController::configuredOrigins(EGetData* hub) {
    const HubState* state = HubSides::of(hub).state;
    // A link missing anywhere in this chain gives an empty list, which leaves only the files
    // inside the home folder able to call. Of the trade configurations only the first one counts.
    if (!state || !state->clientinfos || !state->clientinfos->qsconfigs) return {};
    const auto& configs = state->clientinfos->qsconfigs->jyconfigs;
    if (!configs || configs->empty() || !configs->front().webOrigins) return {};
    // Written as the pages' own origins are compared; anything but an https origin trusts nothing.
    std::vector<std::string> origins;
    for (const std::string& entry : *configs->front().webOrigins) {
        const QUrl url(QString::fromStdString(entry), QUrl::StrictMode);
        const QString path = url.path();
        // An entry with a page path, query, fragment or user name is skipped and not cut down to
        // its origin, since that would admit more pages than the entry names.
        const bool bare = (path.isEmpty() || path == QLatin1String("/")) && !url.hasQuery() && !url.hasFragment() &&
            url.userInfo().isEmpty();
        if (!bare) continue;
        if (std::string origin = originOf(url); !origin.empty()) origins.push_back(std::move(origin));
    }
    return origins;
}

QorWebViewController::~QorWebViewController() = default;

std::filesystem::path QorWebViewController::pageFile() const { return caches_ / "home/webApp/app" / m_url; }

void QorWebViewController::viewDidLoad() {
    // Without an engine m_webView stays null, so the next show tries again; once it is set, later
    // shows change nothing.
    if (m_webView) return;
    ScriptedWebViewHooks hooks;
    hooks.call = [this](const QUrl& call, const QUrl& page, bool mainFrame) { pageCall(call, page, mainFrame); };
    hooks.loaded = [this](bool) { Q_EMIT pageLoaded(); };
    QString error;
    view_ = WebEngineModule::newScriptedView(this, hooks, &error);
    if (!view_) {
        platform::Log::warning("web page: no web engine: ", error.toStdString());
        return;
    }
    m_webView = view_->widget();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    if (m_url.starts_with("http://") || m_url.starts_with("https://"))
        view_->load(QUrl(QString::fromStdString(m_url)));
    else
        view_->load(QUrl::fromLocalFile(QString::fromStdString(pageFile().string())));
    // Index 0 means not registered yet, so an earlier registerWith is kept. Without a trade
    // connection the registry is empty and the index stays 0.
    if (m_tradeindex == 0) registerWith(tradeRegistry(m_eGetData));
}

std::function<std::int32_t(AsyncRecvDelegate*)> QorWebViewController::tradeRegistry(EGetData* hub) {
    const TradeRequests* trade = HubSides::of(hub).trade;
    auto* comm = trade ? dynamic_cast<ETradeComm*>(trade->g_TradeComm()) : nullptr;
    if (!comm) return {};
    // Holds the connection by a bare pointer: call the function while the connection lives and do
    // not store it beyond that.
    return [comm](AsyncRecvDelegate* receiver) { return comm->areceiver().SetWinobjs(receiver); };
}

void QorWebViewController::registerWith(const std::function<std::int32_t(AsyncRecvDelegate*)>& registry) {
    // The registry holds receivers weakly, so a late answer after the host is gone is dropped.
    if (registry) m_tradeindex = static_cast<std::uint64_t>(registry(this));
}

void QorWebViewController::showEvent(QShowEvent* event) {
    viewDidLoad();
    QWidget::showEvent(event);
}

bool QorWebViewController::urlCall(const std::string& url) { return dispatcher_.urlCall(url); }

void QorWebViewController::pageCall(const QUrl& call, const QUrl& page, bool mainFrame) {
    // A frame's own origin is not known here, so only the main page may call.
    if (!mainFrame || !trustsOrigin(page)) {
        platform::Log::warning("web page: call refused from ", page.toString().toStdString());
        return;
    }
    // The result is dropped, as the hook reports a call and has no navigation to allow or stop.
    urlCall(call.toString(QUrl::FullyEncoded).toStdString());
}

bool QorWebViewController::trustsOrigin(const QUrl& page) const {
    if (page.isLocalFile()) return dispatcher_.home().contains(page.toLocalFile().toStdString());
    const std::string origin = originOf(page);
    if (origin.empty()) return false;
    // The match is on the whole text, port included. Entries given to setTrustedOrigins are not
    // rewritten, so one with a slash at its end would match no page.
    for (const std::string& trusted : trustedOrigins_)
        if (trusted == origin) return true;
    return false;
}

std::string QorWebViewController::originOf(const QUrl& page) {
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty()) return {};
    return page
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo |
                  QUrl::StripTrailingSlash)
        .toString()
        .toStdString();
}

bool QorWebViewController::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    return dispatcher_.OnReceiveData(reqIndex, *parser);
}

void QorWebViewController::answerPage(const DSWebParam& call, const std::string& payload) {
    const std::optional<std::string> script = WebAnswer::script(call, payload);
    if (!script) {
        platform::Log::warning("web page: answer dropped, callback is not a name: ", call.callBackFun);
        return;
    }
    // Without an engine there is no page to run the script in, and the answer ends here.
    if (view_) view_->runJavaScript(QString::fromStdString(*script));
}

std::any QorWebViewController::cacheValue(const std::string& key) {
    return m_appdelegate ? m_appdelegate->CenterobjectForKey(key) : std::any();
}

void QorWebViewController::setCacheValue(const std::string& key, std::any value) {
    if (m_appdelegate) m_appdelegate->CenterSetObject(value, key);
}

bool QorWebViewController::startTransfer(Transfer kind, const std::string& localPath, const std::string& remoteName,
                                         std::function<void(const WebTransferResult&)> done) {
    // A missing delegate goes on as a null bridge, and WebTransfers::start gives the result for
    // that case too.
    SessionBridge* bridge = m_appdelegate ? m_appdelegate->sessionmgrPro.get() : nullptr;
    return WebTransfers::start(bridge, dispatcher_.home(), kind, localPath, remoteName, std::move(done));
}

void QorWebViewController::sendTradeQuery(std::int16_t reqIndex, std::int32_t funcId, const WebTradeRequest& request) {
    if (!tradeQuerySender_) {
        platform::Log::warning("web page: trade query ", funcId, " not sent, there is no trade channel");
        return;
    }
    // Under the session of the trade login, as every other trade page asks: the broker refuses
    // a request of session 0 as a lost session, which would start a reconnection.
    const HubState* state = HubSides::of(m_eGetData).state;
    const std::uint64_t session = state ? state->inputSave.sessionID : 0;
    // m_tradeindex names this host as the receiver of the answer, so registration has to come
    // before the page's first query.
    tradeQuerySender_(reqIndex, static_cast<std::int16_t>(m_tradeindex), session, funcId, request);
}

std::string QorWebViewController::account() {
    const HubState* state = HubSides::of(m_eGetData).state;
    return state ? state->inputSave.accout : std::string();
}

std::string QorWebViewController::timestamp() {
    // Local time as fourteen digits without separators; five past nine and seven seconds ends in
    // 090507.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
}

void QorWebViewController::pushVC(const std::map<std::string, std::string>& message) {
    // The listener is looked up anew for each message; with none set the message is dropped.
    if (QorVCProtocol1* listener = vcdelegate_.get()) listener->OnPushVC(message);
}

}  // namespace etrade
