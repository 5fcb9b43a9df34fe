#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <QString>

// The one crossing between the core's GBK byte text and Qt's Unicode strings.
namespace qv {

QString toQString(std::string_view gbk);
std::string toGbk(const QString& text);

// File names on Linux are UTF-8, whatever the program's own text is.
std::filesystem::path toPath(const QString& fileName);

}  // namespace qv
