#pragma once
// The answers a hosted page receives: the script that calls the page's callback and the
// payload texts of its result tables.

#include "shell/DSWebParam.h"

#include "records/ParseRecv.h"

#include <cstdint>
#include <optional>
#include <string>

namespace etrade {

class WebAnswer {
public:
    // The script `callback("formId","funcId","0","payload")`, every argument a JSON string
    // literal so no page or server text can end it early; none when the callback is not a
    // plain script identifier.
    static std::optional<std::string> script(const DSWebParam& call, const std::string& payload);

    // A trade answer as the page's result table (head, column ids, column descriptions,
    // rows), JSON on one line with line breaks as "<br>".
    static std::string GetWebAnsAsString(const ParseRecv& answer, std::int32_t funcId);
    // The text up to its first NUL character.
    static std::string formatstr(const std::string& text);

    // Head row only: a failure with its code and text.
    static std::string failure(std::int32_t code, const std::string& info);
    // A finished transfer: the local path and the remote name.
    static std::string transferDone(const std::string& localPath, const std::string& remoteName);
    // One RESULT cell.
    static std::string result(const std::string& value);
    // The answer of a save that succeeded.
    static std::string saved();
};

}  // namespace etrade
