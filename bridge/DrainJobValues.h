#pragma once
// The values a session drain reads from the job of a popped event, by name through the
// engine object's getter. Texts are copied; the body and the pushed bytes point into the job
// and stay valid only while the drain holds the event's reference. A value the job does not
// give stays empty: 0, an empty text, or nothing where the drain tells missing from empty.

#include "zediv/IObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

struct DrainJobValues {
    std::int32_t jobType = 0;
    std::string className;  // "ObjClsName"
    std::int64_t jobData = 0;  // the job number
    std::int32_t errType = 0;
    std::int32_t errCode = 0;
    std::optional<std::string> errInfo;  // GBK; nothing when the job has no error text at all
    std::string name;
    std::optional<std::string_view> body;  // nothing when the job gives no bytes
    std::optional<std::string> jobDataString;  // nothing when unset or empty
    std::int32_t pushType = 0;
    std::optional<std::string_view> pushTQL;
    std::string serverPath;  // "TFSServerPath", GBK

    // "JobType", "ObjClsName", "JobData", "ErrType", "ErrCode" and "ErrInfo".
    static DrainJobValues ReadCommon(qor::zediv::IJob& job);
    // "Name", "Body" and "JobDataString" of an answer.
    void ReadAnswer(qor::zediv::IJob& job);
    // "PushType", "PushTQL", "Body" and "JobDataString" of a push.
    void ReadPush(qor::zediv::IJob& job);
    // The remote path of a finished file transfer, at most 512 bytes.
    void ReadServerPath(qor::zediv::IJob& job);
};

}  // namespace bridge
