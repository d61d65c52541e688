// Why a file could not be read, in the program's words: never the system's English message,
// and a reason it has no words for named by its number.
#include "uikit/FileErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace etrade {
namespace {

TEST(FileErrorText, TellsTheReasonInTheProgramsWords) {
    const struct {
        std::error_code error;
        const char* reason;
    } cases[] = {
        {std::make_error_code(std::errc::permission_denied), "没有读写权限"},
        {std::make_error_code(std::errc::is_a_directory), "此处是文件夹，不是文件"},
        {std::make_error_code(std::errc::no_space_on_device), "磁盘空间不足"},
        {std::make_error_code(std::errc::io_error), "磁盘读写出错"},
        {std::error_code(EACCES, std::system_category()), "没有读写权限"},
        {std::error_code(EOWNERDEAD, std::system_category()), "系统错误 130"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.message());
        const QString reason = FileErrorText::reason(c.error);
        EXPECT_EQ(reason.toStdString(), c.reason);
        EXPECT_FALSE(reason.contains(QString::fromStdString(c.error.message())));
    }
}

}  // namespace
}  // namespace etrade
