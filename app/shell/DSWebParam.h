#pragma once

#include <string>

namespace etrade {

// One call of a hosted page: who called and which script function receives the answer.
struct DSWebParam {
    std::string formId;
    std::string funcId;
    std::string callBackFun;
    std::string ardName;  // kept in the record; nothing sets or reads it
    std::string argsAsString;  // kept in the record; nothing sets or reads it
};

}  // namespace etrade
