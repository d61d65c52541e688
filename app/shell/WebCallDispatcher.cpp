/*
 * Carries out the calls a hosted page makes by navigation. urlCall has the URL read and hands the
 * call to callTQL, which sends a trade query, or to webCall, which picks a local command for
 * cached values, files, transfers or the dialog. Cache reads and file commands answer through
 * host_.answerPage with the parameters of their own call, whereas a trade answer arrives later in
 * OnReceiveData and uses m_webParam, set by callTQL. Local file names from the page go through
 * home_.resolve before use.
 */
#include "shell/WebCallDispatcher.h"

#include "shell/WebAnswer.h"

#include "quote/RequestCodes.h"

#include "foundation/FileIO.h"
#include "foundation/Log.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>
#include <QUrl>

#include <cmath>
#include <optional>
#include <system_error>

namespace etrade {

namespace {

// The code for failures decided here. It must not be 0, which heads the answers that succeeded.
constexpr std::int32_t kRefused = -1;
const char* const kBadPath = "文件路径不在网页目录内";

// Malformed text and JSON that is not an object both give none. callTQL then drops the call, while
// webCall goes on with no arguments.
std::optional<QJsonObject> parseObject(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::string oneLineJson(const QJsonValue& value) {
    // Removing the line breaks leaves the indentation, so {"a":1} becomes {    "a": 1}. Line
    // breaks inside texts are escaped by the writer and stay.
    QByteArray text = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)
                                      : QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    text.replace("\r\n", "").replace("\n", "");
    return text.toStdString();
}

std::string numberText(double number) {
    // Below 1e15 a double holds whole numbers exactly and the cast cannot overflow: 5.0 becomes
    // "5", not a form with an exponent. Anything else, such as 0.1, takes the shortest text that
    // reads back as the same number.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
        return std::to_string(static_cast<std::int64_t>(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest).toStdString();
}

// A request field's text: numbers as numbers, texts as they are, arrays and objects as JSON.
std::string fieldText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool() ? "1" : "0";
    case QJsonValue::Double: return numberText(value.toDouble());
    case QJsonValue::String: return value.toString().toStdString();
    case QJsonValue::Array:
    case QJsonValue::Object: return oneLineJson(value);
    // Null gives an empty text, so its field is still sent, with no value.
    default: return {};
    }
}

// A stored value as the page reads it: numbers as whole numbers.
std::string cacheText(const std::any& value) {
    // any_cast on a pointer gives null unless the stored type matches exactly, so the types are
    // tried one by one. Values saved by setCacheData are found in this first branch.
    if (const auto* json = std::any_cast<QJsonValue>(&value)) {
        // The fraction is cut off, not rounded: 2.75 reads back as "2". fieldText keeps it.
        if (json->isDouble()) return std::to_string(static_cast<std::int64_t>(json->toDouble()));
        if (json->isBool()) return json->toBool() ? "1" : "0";
        if (json->isString()) return json->toString().toStdString();
        if (json->isArray() || json->isObject()) return oneLineJson(*json);
        return {};
    }
    if (const auto* text = std::any_cast<std::string>(&value)) return *text;
    if (const auto* number = std::any_cast<int>(&value)) return std::to_string(*number);
    if (const auto* number = std::any_cast<std::int64_t>(&value)) return std::to_string(*number);
    if (const auto* number = std::any_cast<double>(&value)) return std::to_string(static_cast<std::int64_t>(*number));
    if (const auto* flag = std::any_cast<bool>(&value)) return *flag ? "1" : "0";
    // An empty store entry, or a type not tried above, reads as an empty text.
    return {};
}

// A missing key and a value that is not a string both give an empty text, which the file commands
// take as an absent argument.
std::string textArg(const QJsonObject& args, const char* key) {
    return args.value(QLatin1String(key)).toString().toStdString();
}

void setField(WebTradeRequest& request, std::int32_t field, std::string value) {
    for (auto& [id, text] : request)
        if (id == field) {
            text = std::move(value);
            return;
        }
    request.emplace_back(field, std::move(value));
}

// Keys "F<n>" or "<n>" name field n.
void addFields(WebTradeRequest& request, const QJsonObject& fields) {
    // A QJsonObject runs in key order, not in the order the page wrote. If "12" and "F12" are both
    // present, "12" comes first and the value of "F12" stays.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        QString key = it.key();
        if (key.startsWith(QLatin1Char('F'))) key.remove(0, 1);
        setField(request, key.toInt(), fieldText(it.value()));
    }
}

DSWebParam paramOf(const WebCall& call) {
    DSWebParam param;
    param.formId = call.formId;
    param.funcId = call.funcId;
    param.callBackFun = call.callBackFun;
    return param;
}

}  // namespace

bool WebCallDispatcher::urlCall(const std::string& url) {
    const WebUrlReading reading = readWebUrl(url);
    // The call runs before the web view gets its reply, so a host may already be asked to answer
    // the page while the navigation is still being decided.
    if (reading.call) carryOut(*reading.call);
    return reading.follow;
}

void WebCallDispatcher::carryOut(const WebCall& call) {
    if (call.kind == "CallTQL")
        callTQL(call);
    else if (call.kind == "WebCall")
        webCall(call);
}

WebTradeRequest WebCallDispatcher::Create5XForWebReq(const QJsonArray& params) {
    WebTradeRequest request;
    // All entries flow into one request, so a later entry wins: {"F1":"a"} followed by {"1":"b"}
    // leaves field 1 as "b". Entries that are not objects add nothing.
    for (const auto& entry : params) addFields(request, entry.toObject());
    return request;
}

WebTradeRequest WebCallDispatcher::Create5XForWebReq2(const QJsonObject& fields) {
    WebTradeRequest request;
    addFields(request, fields);
    return request;
}

void WebCallDispatcher::callTQL(const WebCall& call) {
    const std::optional<QJsonObject> args = parseObject(call.args);
    if (!args) return;
    // OnReceiveData is given only the request index and the answer, so form id, function id and
    // callback must be stored before the query goes out.
    m_webParam = paramOf(call);
    if (args->value(QLatin1String("SessionType")).toString() != QLatin1String("JYSession")) return;
    WebTradeRequest request = Create5XForWebReq(args->value(QLatin1String("JYParam")).toArray());
    // Set after the page's fields, so a value the page gave for 110 is replaced. The
    // function-specific fields below depend on the same order.
    setField(request, 110, "7");
    const std::int32_t funcId = QString::fromStdString(call.funcId).toInt();
    if (funcId == jyfunc::kWebOrderRiskCheck) {
        setField(request, 1227, "TYZH");
        setField(request, 1217, "SDX.ORDER,");
        setField(request, 362, "CP_TZFXCPEX");
        setField(request, 1299, "");
    } else if (funcId == jyfunc::kWebUnifiedAccount) {
        setField(request, 391, "TYZH");
    }
    // The index marks the query as the page's own; OnReceiveData recognises the answer by it.
    host_.sendTradeQuery(kWebQueryIndex, funcId, request);
}

void WebCallDispatcher::webCall(const WebCall& call) {
    // Unreadable arguments count as an empty object, so a command that needs none, such as
    // qorCloseMacDialog, still works.
    const QJsonObject args = parseObject(call.args).value_or(QJsonObject());
    const DSWebParam param = paramOf(call);
    const std::string& command = call.funcId;
    if (command == "qorWebGetCacheData")
        getCacheData(param, args);
    else if (command == "qorWebSetCacheData")
        setCacheData(args);
    else if (command == "qorDownloadFile")
        transfer(WebBridgeHost::Transfer::Download, param, args);
    else if (command == "qorUploadFile")
        transfer(WebBridgeHost::Transfer::Upload, param, args);
    else if (command == "qorGetFile")
        getFile(param, args);
    else if (command == "qorSaveFile")
        saveFile(param, args);
    else if (command == "qorCloseMacDialog")
        host_.pushVC({{"MSGTYPE", "qorSDXCheckOK"}});
}

void WebCallDispatcher::getCacheData(const DSWebParam& param, const QJsonObject& args) {
    const QJsonValue key = args.value(QLatin1String("WebCacheKey"));
    // A key that is not a string skips the store, but the page is still answered, with an empty
    // text.
    const std::string value =
        key.isString() ? cacheText(host_.cacheValue(key.toString().toStdString())) : std::string();
    host_.answerPage(param, value);
}

void WebCallDispatcher::setCacheData(const QJsonObject& args) {
    const QJsonValue key = args.value(QLatin1String("WebCacheKey"));
    const QJsonValue value = args.value(QLatin1String("WebCacheValue"));
    // Only an absent value is turned away. A JSON null is stored and later reads back as an empty
    // text.
    if (value.isUndefined() || !key.isString() || key.toString().isEmpty()) return;
    // Stored as the QJsonValue itself, so cacheText can still tell numbers, flags and texts apart.
    host_.setCacheValue(key.toString().toStdString(), std::any(value));
}

void WebCallDispatcher::transfer(WebBridgeHost::Transfer kind, const DSWebParam& param, const QJsonObject& args) {
    const bool upload = kind == WebBridgeHost::Transfer::Upload;
    std::string remote = textArg(args, "RemoteFile");
    const std::string local = textArg(args, "LocalFile");
    // Only an upload replaces this name: account "1001" gives "WOFA|SDX|1001_" followed by the
    // time and ".html". It is built before the callback captures it, so log, transfer and answer
    // share one name.
    if (upload && remote == "WOFASDXFILE") remote = "WOFA|SDX|" + host_.account() + "_" + host_.timestamp() + ".html";
    if (upload) platform::Log::info("qorUploadFile remotefile = ", remote, " localfile=", local);
    if (remote.empty() || local.empty()) return;
    // Resolved before the host is asked for anything, so a refused path starts no transfer and the
    // page gets a failure at once.
    const std::optional<std::filesystem::path> path = home_.resolve(local);
    if (!path) {
        host_.answerPage(param, WebAnswer::failure(kRefused, kBadPath));
        return;
    }
    const std::string localPath = path->string();
    // Runs after this method has returned, so all but this is captured by copy. The dispatcher
    // itself has to live until the transfer is done.
    auto done = [this, param, localPath, remote, upload](const WebTransferResult& result) {
        const auto field = [&result](const char* key) {
            const auto it = result.find(key);
            return it == result.end() ? std::string() : it->second;
        };
        // A result without "ERR_CODE" reads as an empty text, hence 0, and is answered as
        // finished.
        const std::int32_t code = QString::fromStdString(field("ERR_CODE")).toInt();
        // After an upload the page is told the name the session reports in "KEY_DATA"; after a
        // download, the one it asked for.
        host_.answerPage(param,
                         code != 0 ? WebAnswer::failure(code, field("ERR_INFO"))
                                   : WebAnswer::transferDone(localPath, upload ? field("KEY_DATA") : remote));
    };
    // A transfer that does not start is answered at once, so the page never waits for nothing.
    if (!host_.startTransfer(kind, localPath, remote, std::move(done)))
        host_.answerPage(param, WebAnswer::failure(kRefused, "文件传输未能开始"));
}

void WebCallDispatcher::getFile(const DSWebParam& param, const QJsonObject& args) {
    const std::string local = textArg(args, "LocalFile");
    if (local.empty()) return;
    const std::optional<std::filesystem::path> path = home_.resolve(local);
    if (!path) {
        host_.answerPage(param, WebAnswer::failure(kRefused, kBadPath));
        return;
    }
    QFile file(QString::fromStdString(path->string()));
    // A file that cannot be opened gives the same empty RESULT as an empty file.
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The decoder serves only as a check. It works when its output is turned into a QString, so
    // that conversion must come before hasError.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    // A file that is not UTF-8 text gives an empty RESULT cell.
    if (utf8.hasError()) bytes.clear();
    // The file's own bytes are sent, as Base64, so quotes and line breaks in them do not meet the
    // JSON around them.
    host_.answerPage(param, WebAnswer::result(bytes.toBase64().toStdString()));
}

void WebCallDispatcher::saveFile(const DSWebParam& param, const QJsonObject& args) {
    const std::string local = textArg(args, "LocalFile");
    const std::string content = textArg(args, "Content");
    // Empty content is not written, so this command cannot empty a file, and the page gets no
    // answer.
    if (local.empty() || content.empty()) return;
    const std::optional<std::filesystem::path> path = home_.resolve(local);
    if (!path) {
        host_.answerPage(param, WebAnswer::failure(kRefused, kBadPath));
        return;
    }
    // The content comes in the form getFile sends it, so a page can save back what it read.
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(content));
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    std::error_code error;
    // The UTF-8 check comes first: content that fails it never reaches the file, and what was
    // there before stays.
    if (utf8.hasError() ||
        !platform::FileIO::writeAtomically(*path, std::string_view(bytes.data(), bytes.size()), error)) {
        platform::Log::warning("web page: cannot save ", path->string(), ": ", error.message());
        host_.answerPage(param, WebAnswer::failure(kRefused, "保存文件失败"));
        return;
    }
    host_.answerPage(param, WebAnswer::saved());
}

bool WebCallDispatcher::OnReceiveData(std::int32_t reqIndex, const ParseRecv& answer) {
    // Answers to other requests are passed over; the return value is true either way.
    if (reqIndex != kWebQueryIndex) return true;
    // The function id comes from the stored call and goes into the column descriptions.
    std::string payload = WebAnswer::GetWebAnsAsString(answer, QString::fromStdString(m_webParam.funcId).toInt());
    // A form id containing "_UrlEncode" asks for the payload percent-encoded, which turns "[" into
    // "%5B".
    if (m_webParam.formId.find("_UrlEncode") != std::string::npos)
        payload = QUrl::toPercentEncoding(QString::fromStdString(payload)).toStdString();
    host_.answerPage(m_webParam, payload);
    return true;
}

}  // namespace etrade
