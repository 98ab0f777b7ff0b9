#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string_view>

namespace zuzozav {

/// A file name's or path's bytes as Qt shows them, decoded as the system decodes file
/// names.
inline QString FileNameText(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace zuzozav
