#pragma once

#include "export/ExportFormat.h"

#include <string>
#include <string_view>

namespace zuzozav {

/// What the user chose in a Save-As dialog that offers every export format.
struct ExportTarget {
    std::string path;                         ///< full path of the file
    ExportFormat format = ExportFormat::Text; ///< the type chosen with it
};

/// The extension of a file of format, without its dot.
constexpr std::string_view ExtensionOf(ExportFormat format) {
    switch (format) {
    case ExportFormat::Jsonl:
        return "jsonl";
    case ExportFormat::Csv:
        return "csv";
    case ExportFormat::Text:
        break;
    }
    return "txt";
}

} // namespace zuzozav
