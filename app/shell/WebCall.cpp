/*
 * Reads a navigation URL of a hosted page and decides whether the web view may follow it and
 * whether it carries a call. The URL is cut at ";;" first and the pieces are decoded afterwards,
 * so an encoded separator inside the arguments does not split them. Ordinary addresses and
 * incomplete calls come back as plain navigations.
 */
#include "shell/WebCall.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <vector>

namespace etrade {

namespace {

std::string percentDecoded(const std::string& text) {
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

// Empty pieces are kept, so positions stay fixed: "a;;;;b" gives "a", "" and "b".
std::vector<std::string> splitPieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at = text.find(";;"); at != std::string::npos; at = text.find(";;", start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text cannot loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Takes what lies between the first and second colon: "qor-frame:WebCall" and
// "qor-frame:WebCall:x" both give "WebCall". Without a colon the kind is empty and readWebUrl
// takes no call from it.
std::string callKind(const std::string& firstPiece) {
    const std::string decoded = percentDecoded(firstPiece);
    const std::size_t colon = decoded.find(':');
    if (colon == std::string::npos) return {};
    const std::size_t end = decoded.find(':', colon + 1);
    return decoded.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
}

}  // namespace

WebUrlReading readWebUrl(const std::string& url) {
    if (url.starts_with("js-frame")) return {.follow = false, .call = std::nullopt};
    if (!url.starts_with("qor-frame")) return {};
    const std::vector<std::string> pieces = splitPieces(url);
    // Pieces beyond the fifth are ignored.
    if (pieces.size() < 5) return {};
    WebCall call;
    call.kind = callKind(pieces[0]);
    if (call.kind != "CallTQL" && call.kind != "WebCall") return {};
    call.formId = pieces[1];
    call.funcId = pieces[2];
    call.args = percentDecoded(pieces[3]);
    // CR LF has to go before the single LF, or each pair would leave a stray CR in front of its
    // "<br>".
    replaceAll(call.args, "\r\n", "<br>");
    replaceAll(call.args, "\n", "<br>");
    replaceAll(call.args, "\t", "&nbsp;&nbsp;");
    call.callBackFun = percentDecoded(pieces[4]);
    return {.follow = false, .call = std::move(call)};
}

}  // namespace etrade
