#include "app/qt_text.h"

#include <QFile>

#include "text/codepage.h"

namespace qv {

QString toQString(std::string_view gbk) {
    const std::u16string utf16 = gbkToUtf16(gbk);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

namespace {

std::u16string_view utf16Of(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace

std::string toGbk(const QString& text) { return utf16ToGbk(utf16Of(text)); }

std::optional<char32_t> firstCharWithoutGbkForm(const QString& text) {
    return qv::firstCharWithoutGbkForm(utf16Of(text));
}

std::filesystem::path toPath(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

}  // namespace qv
