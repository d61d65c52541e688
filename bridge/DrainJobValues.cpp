/*
 * Turns the named values of an engine job into one record for the drains. ReadCommon creates the
 * record, and the drains then add ReadAnswer, ReadPush or ReadServerPath as the event and the
 * class name ask. ReadAnswer and ReadPush write the same body and jobDataString members, so a
 * record serves one event only. In the text and byte helpers a getter result other than 0 counts
 * as a missing value.
 */
#include "bridge/DrainJobValues.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace bridge {

namespace {

// Room for the engine's error text (1024 bytes) and for names and markers senders set.
constexpr int kDrainTextRoom = 4096;
constexpr int kServerPathRoom = 512;

std::optional<std::string> DrainText(qor::zediv::IJob& job, LPCSTR name) {
    std::array<char, kDrainTextRoom> room;
    room[0] = '\0';
    if (job.Get(name, room.data(), static_cast<int>(room.size())) != 0) return std::nullopt;
    // strnlen bounds the copy at 4096 bytes, so a text that fills the room without a closing zero
    // is still read within it.
    return std::string(room.data(), strnlen(room.data(), room.size()));
}

std::optional<std::string_view> DrainBytes(qor::zediv::IJob& job, LPCSTR name) {
    LPCVOID data = nullptr;
    int length = 0;
    // A length of 0 with a non-null pointer passes and gives an empty view, which differs from
    // nothing.
    if (job.Get(name, &data, &length) != 0 || !data || length < 0) return std::nullopt;
    return std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(length));
}

std::int32_t DrainNumber(qor::zediv::IJob& job, LPCSTR name) {
    int value = 0;
    job.Get(name, &value);
    return value;
}

}  // namespace

DrainJobValues DrainJobValues::ReadCommon(qor::zediv::IJob& job) {
    DrainJobValues values;
    values.jobType = DrainNumber(job, "JobType");
    values.className = DrainText(job, "ObjClsName").value_or(std::string());
    INT64 jobData = 0;
    job.Get("JobData", &jobData);
    values.jobData = jobData;
    values.errType = DrainNumber(job, "ErrType");
    values.errCode = DrainNumber(job, "ErrCode");
    values.errInfo = DrainText(job, "ErrInfo");
    return values;
}

void DrainJobValues::ReadAnswer(qor::zediv::IJob& job) {
    name = DrainText(job, "Name").value_or(std::string());
    body = DrainBytes(job, "Body");
    jobDataString = DrainText(job, "JobDataString");
    if (jobDataString && jobDataString->empty()) jobDataString.reset();
}

void DrainJobValues::ReadPush(qor::zediv::IJob& job) {
    pushType = DrainNumber(job, "PushType");
    pushTQL = DrainBytes(job, "PushTQL");
    body = DrainBytes(job, "Body");
    jobDataString = DrainText(job, "JobDataString");
    if (jobDataString && jobDataString->empty()) jobDataString.reset();
}

void DrainJobValues::ReadServerPath(qor::zediv::IJob& job) {
    std::array<char, kServerPathRoom> room{};
    int length = static_cast<int>(room.size());
    job.Get("TFSServerPath", room.data(), &length);
    // The getter takes the room's size in length and may change it, so the result is clamped to
    // 0..512: 600 becomes 512 and -1 becomes 0. The zeroed room gives "" when nothing was written.
    const std::size_t copied = length > 0 ? std::min(static_cast<std::size_t>(length), room.size()) : 0;
    serverPath.assign(room.data(), strnlen(room.data(), copied));
}

}  // namespace bridge
