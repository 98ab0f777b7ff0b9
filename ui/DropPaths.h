#pragma once

#include <optional>
#include <string>
#include <vector>

class QMimeData;
class QUrl;

namespace zuzozav {

/// The file-system paths of dragged data: the URLs of its text/uri-list, in order, when
/// there is at least one and every one of them names a file on this machine. Anything else
/// (text, remote or non-file URLs, a list mixing them with files) gives nothing.
std::optional<std::vector<std::string>> LocalFilePaths(const QMimeData& data);

/// The path of one file URL as the bytes the file system knows it by, or nothing when the
/// URL does not name a local file. Percent-escapes are decoded to bytes, so names that are
/// not valid UTF-8 arrive unchanged.
std::optional<std::string> LocalFilePath(const QUrl& url);

} // namespace zuzozav
