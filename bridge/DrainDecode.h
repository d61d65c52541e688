#pragma once
// What the session drains make of a job's values, as pure functions (no session, no bridge):
// the answer dictionaries by job class, the push dictionaries and the JSON content of a
// service notice. The core's texts are GB18030; every text here comes out as UTF-8.
//
// Success is the job's error type and code (and, for notices, the IX return number): the
// "ERR_INFO" of an answer without error is "未知错误", which callers must not read as a
// failure.

#include "bridge/DrainJobValues.h"
#include "bridge/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

class DrainDecode {
public:
    static constexpr char kUnknownError[] = "未知错误";
    // The marker of a named query whose answer body stays bytes.
    static constexpr char kDataJobMarker[] = "CallINetDataJob";

    // "ERR_INFO": the error text; "未知错误" when it is empty or does not decode; nothing
    // when the job gave no error text at all.
    static std::optional<std::string> ErrInfo(const std::optional<std::string>& errInfo);
    // The text a connection failure hands the connect callback: the error text as it
    // decodes (empty included); null when it does not decode or the job gave none.
    static Value ConnectError(const std::optional<std::string>& errInfo);

    // The GB18030 text of a body up to its first zero byte; nothing when the body is missing,
    // empty or does not decode.
    static std::optional<std::string> BodyText(std::optional<std::string_view> body);

    // The answer of a named query ("CTAJob_InetTQL"): "ERR_TYPE", "ERR_CODE", "ERR_INFO" and
    // "KEY_DATA" (bytes for a marked data query, else text). The content text, which service
    // notices read, comes back through `content`.
    static ValueMap InetTQLAnswer(const DrainJobValues& job, std::optional<std::string>* content = nullptr);
    // The answer of a redirect or raw call: "ERR_CODE", "ERR_TYPE", "ERR_INFO" and the body as
    // bytes.
    static ValueMap RawAnswer(const DrainJobValues& job);
    // The answer of a file transfer: the error keys and the remote path as "KEY_DATA".
    static ValueMap FileAnswer(const DrainJobValues& job);

    // The push dictionary ("PUSH_DATA", "PUSH_TYPE", "KEY_SESSIONID", "PUSH_VIEWID"):
    // stream pushes (113, 114) and quote pushes (111) carry their bytes without the first two
    // and are nothing when shorter than 3 bytes; every other type carries its whole text
    // ("" when missing, empty or undecodable).
    static std::optional<ValueMap> Push(const DrainJobValues& job, std::int64_t sessionId);
    static bool IsStreamPush(std::int32_t pushType) { return pushType == 113 || pushType == 114; }

    // The parsed "Content" of a service notice's IX text (UTF-8): nothing when the text does
    // not read back with return number 0; a null value when the content is no JSON.
    static std::optional<Value> NoticeContent(const std::optional<std::string>& contentText);

    // The integer a JSON member stands for: a number, or the leading decimal integer of a
    // text (saturated); 0 for anything else or a missing member.
    static std::int64_t IntegerValue(const Value* value);
    // The same limited to 32 bits.
    static std::int32_t IntValue(const Value* value);
};

}  // namespace bridge
