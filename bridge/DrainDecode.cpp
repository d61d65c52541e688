/*
 * Turns the raw values of a finished core job into the maps and values handed to callers. Core
 * text is decoded from GB18030, while data bodies and quote pushes stay bytes. The answer builders
 * share the helpers for the error fields and differ in how they treat the body. Two lenient number
 * readers at the end serve fields that may arrive as numbers or as text.
 */
#include "bridge/DrainDecode.h"

#include "bridge/StringEncoding.h"
#include "bridge/ValueJson.h"
#include "bridge/util/IXCommon.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace bridge {

namespace {

std::optional<std::string> DecodeCoreText(std::string_view bytes) {
    return EncodedText::decode(bytes, StringEncoding::GB18030);
}

// The core's texts end at their first zero byte.
std::string_view UpToZero(std::string_view bytes) { return bytes.substr(0, std::min(bytes.find('\0'), bytes.size())); }

Value::Bytes BytesFrom(std::string_view bytes) { return Value::Bytes(bytes.begin(), bytes.end()); }

// Sets no key when the job has no error text at all, so its absence stays visible to the caller.
void AddErrInfo(ValueMap& answer, const DrainJobValues& job) {
    if (std::optional<std::string> info = DrainDecode::ErrInfo(job.errInfo)) answer.set("ERR_INFO", std::move(*info));
}

ValueMap ErrorHead(const DrainJobValues& job) {
    ValueMap answer;
    answer.set("ERR_TYPE", job.errType);
    answer.set("ERR_CODE", job.errCode);
    return answer;
}

}  // namespace

// Absent stays absent, but a text that is empty or cannot be decoded becomes the fixed
// unknown-error text.
std::optional<std::string> DrainDecode::ErrInfo(const std::optional<std::string>& errInfo) {
    if (!errInfo) return std::nullopt;
    std::optional<std::string> text = errInfo->empty() ? std::nullopt : DecodeCoreText(*errInfo);
    if (!text || text->empty()) return std::string(kUnknownError);
    return text;
}

Value DrainDecode::ConnectError(const std::optional<std::string>& errInfo) {
    if (!errInfo) return Value();
    std::optional<std::string> text = DecodeCoreText(*errInfo);
    return text ? Value(std::move(*text)) : Value();
}

// Only a body without bytes counts as absent; one that starts with a zero byte is decoded as empty
// text.
std::optional<std::string> DrainDecode::BodyText(std::optional<std::string_view> body) {
    if (!body || body->empty()) return std::nullopt;
    return DecodeCoreText(UpToZero(*body));
}

ValueMap DrainDecode::InetTQLAnswer(const DrainJobValues& job, std::optional<std::string>* content) {
    ValueMap answer = ErrorHead(job);
    std::optional<std::string> text;
    // A data job's body is handed on as bytes, uncut and undecoded, and content is then set to
    // nothing.
    if (job.jobDataString == kDataJobMarker) {
        if (job.body && !job.body->empty()) answer.set("KEY_DATA", BytesFrom(*job.body));
    } else {
        text = BodyText(job.body);
    }
    AddErrInfo(answer, job);
    // Copied, not moved, because content takes the same text on the next line.
    if (text) answer.set("KEY_DATA", *text);
    if (content) *content = std::move(text);
    return answer;
}

// The body goes out as bytes whatever the job's marker says, zero bytes included.
ValueMap DrainDecode::RawAnswer(const DrainJobValues& job) {
    ValueMap answer;
    answer.set("ERR_CODE", job.errCode);
    answer.set("ERR_TYPE", job.errType);
    AddErrInfo(answer, job);
    if (job.body && !job.body->empty()) answer.set("KEY_DATA", BytesFrom(*job.body));
    return answer;
}

ValueMap DrainDecode::FileAnswer(const DrainJobValues& job) {
    ValueMap answer = ErrorHead(job);
    AddErrInfo(answer, job);
    // KEY_DATA is set only for a path that decodes to something, so a present key is never empty.
    if (!job.serverPath.empty()) {
        std::optional<std::string> path = DecodeCoreText(job.serverPath);
        if (path && !path->empty()) answer.set("KEY_DATA", std::move(*path));
    }
    return answer;
}

std::optional<ValueMap> DrainDecode::Push(const DrainJobValues& job, std::int64_t sessionId) {
    ValueMap push;
    // Type 111 carries its quote data in the body, the stream types in pushTQL.
    if (IsStreamPush(job.pushType) || job.pushType == 111) {
        // The first two bytes of a quote push are the server's own head.
        const std::optional<std::string_view>& bytes = job.pushType == 111 ? job.body : job.pushTQL;
        // Fewer than three bytes means nothing follows the head, so the push is dropped. Ten bytes
        // deliver eight.
        if (!bytes || bytes->size() < 3) return std::nullopt;
        push.set("PUSH_DATA", BytesFrom(bytes->substr(2)));
    } else {
        std::optional<std::string> text;
        if (job.pushTQL && !job.pushTQL->empty()) text = DecodeCoreText(UpToZero(*job.pushTQL));
        // A text push is still delivered without content, with PUSH_DATA as "".
        push.set("PUSH_DATA", text ? std::move(*text) : std::string());
    }
    push.set("PUSH_TYPE", job.pushType);
    push.set("KEY_SESSIONID", sessionId);
    if (job.pushType == 111 && job.jobDataString) {
        if (std::optional<std::string> viewId = DecodeCoreText(*job.jobDataString)) push.set("PUSH_VIEWID", *viewId);
    }
    return push;
}

// No result means there was no text or the data set reported an error; an empty Value means the
// notice was read but its Content is absent or not valid JSON.
std::optional<Value> DrainDecode::NoticeContent(const std::optional<std::string>& contentText) {
    if (!contentText) return std::nullopt;
    IXCommon ix;
    ix.ReadInitIXStr("", *contentText);
    if (ix.GetReturnNo() != 0) return std::nullopt;
    ix.MoveToLine(1);
    // The whole value, as far as the data set hands one out.
    const std::optional<std::string> json =
        ix.GetItemValue("Content", false, StringEncoding::UTF8, IXCommon::kMaxBufSize);
    if (!json) return Value();
    std::optional<Value> parsed = ValueJson::parse(*json);
    return parsed ? std::move(*parsed) : Value();
}

// Reads text as optional space, a sign and digits, stopping at the first other character: " -12x"
// gives -12. Null, other kinds of value and text without digits give 0.
std::int64_t DrainDecode::IntegerValue(const Value* value) {
    if (!value) return 0;
    if (value->isNumber()) return value->toInt64();
    const std::string* text = value->text();
    if (!text) return 0;
    std::size_t at = 0;
    while (at < text->size() && std::isspace(static_cast<unsigned char>((*text)[at]))) ++at;
    bool negative = false;
    if (at < text->size() && ((*text)[at] == '-' || (*text)[at] == '+')) negative = (*text)[at++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;
    for (; at < text->size() && std::isdigit(static_cast<unsigned char>((*text)[at])); ++at) {
        const int digit = (*text)[at] - '0';
        // Tested before multiplying, so the sum cannot overflow. After 922337203685477580 a digit
        // 7 still fits and gives the maximum exactly; an 8 goes over and returns the limit for its
        // sign.
        if (magnitude > (kMax - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        magnitude = magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

// Clamps instead of cutting off high bits: "3000000000" gives 2147483647.
std::int32_t DrainDecode::IntValue(const Value* value) {
    const std::int64_t number = IntegerValue(value);
    if (number > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (number < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(number);
}

}  // namespace bridge
