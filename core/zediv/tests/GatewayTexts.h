#pragma once
// Texts (GBK) with which the 5XH gateway's codec and client report a failure, as the tests
// expect them: 数据包格式错。, SSLTouch错误, 数据解包错误。

#include <string>

namespace zedivtest {

inline const std::string kGatewayFormat = "\xca\xfd\xbe\xdd\xb0\xfc\xb8\xf1\xca\xbd\xb4\xed\xa1\xa3";
inline const std::string kGatewayTouchError = "SSLTouch\xb4\xed\xce\xf3";
inline const std::string kGatewayUnpack = "\xca\xfd\xbe\xdd\xbd\xe2\xb0\xfc\xb4\xed\xce\xf3\xa1\xa3";

}  // namespace zedivtest
