#pragma once

#include "catalogue/CatalogueContext.h"

#include <string>

namespace zuzozav {

class EntryLines;

/// Lists a folder and, depth first, the folders beneath it.
class FolderWalk {
public:
    FolderWalk(const CatalogueContext& context, EntryLines& lines)
        : m_context(context), m_lines(lines) {}

    /// Walks the folder at path. In a directory listing every folder walked gets a
    /// record, appended after the records of the folders beneath it. Returns false when
    /// the folder could not be listed (it then has no record).
    bool WalkFolder(const std::string& path);

    /// The path of the entry name inside the folder path.
    static std::string SubFolderPath(const std::string& path, const std::string& name);

private:
    CatalogueContext m_context;
    EntryLines& m_lines;
};

} // namespace zuzozav
