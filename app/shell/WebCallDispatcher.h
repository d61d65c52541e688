#pragma once
// Carries out the calls of a hosted page ("CallTQL" trade queries and "WebCall" commands)
// and delivers trade answers to the page.

#include "shell/DSWebParam.h"
#include "shell/WebBridgeHost.h"
#include "shell/WebCall.h"
#include "shell/WebHomeFolder.h"

#include "records/ParseRecv.h"

#include <QJsonObject>

#include <cstdint>
#include <string>

namespace etrade {

class WebCallDispatcher {
public:
    // The request index of the page's trade queries.
    static constexpr std::int16_t kWebQueryIndex = 201;

    WebCallDispatcher(WebBridgeHost& host, WebHomeFolder home) : host_(host), home_(std::move(home)) {}

    // False when the URL was a call of the page (carried out), true when the web view may
    // follow it.
    bool urlCall(const std::string& url);
    void carryOut(const WebCall& call);
    // A trade answer; only request index 201 is for the page. Always true.
    bool OnReceiveData(std::int32_t reqIndex, const ParseRecv& answer);

    // The request line made of the page's field dictionaries (keys "F<n>" or "<n>").
    static WebTradeRequest Create5XForWebReq(const QJsonArray& params);
    // The same for one dictionary.
    static WebTradeRequest Create5XForWebReq2(const QJsonObject& fields);

    const DSWebParam& webParam() const { return m_webParam; }
    const WebHomeFolder& home() const { return home_; }

private:
    void callTQL(const WebCall& call);
    void webCall(const WebCall& call);
    void getCacheData(const DSWebParam& param, const QJsonObject& args);
    void setCacheData(const QJsonObject& args);
    void transfer(WebBridgeHost::Transfer kind, const DSWebParam& param, const QJsonObject& args);
    void getFile(const DSWebParam& param, const QJsonObject& args);
    void saveFile(const DSWebParam& param, const QJsonObject& args);

    WebBridgeHost& host_;
    WebHomeFolder home_;
    DSWebParam m_webParam;  // the latest trade query, whose answer is awaited
};

}  // namespace etrade
