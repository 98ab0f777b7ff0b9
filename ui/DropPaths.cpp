#include "ui/DropPaths.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

namespace zuzozav {
namespace {

// A file URL may name this machine as its host (file://localhost/...); any other host is a
// file elsewhere, which the catalogue cannot walk.
bool IsThisMachine(const QString& host) {
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<std::string> LocalFilePath(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile() || !IsThisMachine(url.host())) {
        return std::nullopt;
    }
    // QUrl::toLocalFile() would give the same text for UTF-8 names; taking the encoded path
    // keeps other bytes as they are instead of replacing them.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty() || bytes.front() != '/' || bytes.contains('\0')) {
        return std::nullopt;
    }
    return bytes.toStdString();
}

std::optional<std::vector<std::string>> LocalFilePaths(const QMimeData& data) {
    if (!data.hasUrls()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty()) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    for (const QUrl& url : urls) {
        auto path = LocalFilePath(url);
        if (!path) {
            return std::nullopt;
        }
        paths.push_back(std::move(*path));
    }
    return paths;
}

} // namespace zuzozav
