#pragma once
// A hosted page calls the application by navigating to
// "qor-frame:<kind>;;<form id>;;<function id>;;<JSON arguments>;;<callback>".

#include <optional>
#include <string>

namespace etrade {

struct WebCall {
    std::string kind;  // "CallTQL" or "WebCall"
    std::string formId;
    std::string funcId;
    std::string args;  // percent-decoded, line breaks as "<br>", tabs as "&nbsp;&nbsp;"
    std::string callBackFun;  // percent-decoded
};

// What the host does with a navigation.
struct WebUrlReading {
    bool follow = true;  // the web view may follow the URL
    std::optional<WebCall> call;  // a call to carry out
};

WebUrlReading readWebUrl(const std::string& url);

}  // namespace etrade
