#include "uikit/FileErrorText.h"

#include <array>
#include <utility>

namespace etrade {

QString FileErrorText::reason(const std::error_code& error) {
    static const std::array<std::pair<std::errc, const char*>, 13> kReasons{{
        {std::errc::permission_denied, "没有读写权限"},
        {std::errc::operation_not_permitted, "没有读写权限"},
        {std::errc::is_a_directory, "此处是文件夹，不是文件"},
        {std::errc::not_a_directory, "路径中有一级不是文件夹"},
        {std::errc::no_such_file_or_directory, "文件不存在"},
        {std::errc::no_space_on_device, "磁盘空间不足"},
        {std::errc::read_only_file_system, "磁盘只读，不能写入"},
        {std::errc::io_error, "磁盘读写出错"},
        {std::errc::file_too_large, "文件过大"},
        {std::errc::value_too_large, "文件过大"},
        {std::errc::filename_too_long, "路径过长"},
        {std::errc::too_many_symbolic_link_levels, "链接层数过多"},
        {std::errc::device_or_resource_busy, "文件正被占用"},
    }};
    for (const auto& [code, words] : kReasons)
        if (error == code) return QString::fromUtf8(words);
    return QStringLiteral("系统错误 %1").arg(error.value());
}

}  // namespace etrade
