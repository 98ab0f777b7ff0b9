#pragma once

#include "catalogue/CatalogueContext.h"

#include <string>

namespace zuzozav {

class EntryLines;
class WalkReadAhead;

/// Lists a folder and, depth first, the folders beneath it.
///
/// A walk reads the tree ahead on a worker thread (see WalkReadAhead); the entries are
/// still met, turned into lines and stored in exactly the order of a walk without it, and
/// the settings are still read for every entry: where they say otherwise than when the
/// walk began, the walk leaves the read-ahead aside for the folders concerned.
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

    /// Whether walks read ahead on a worker thread (the default).
    void setReadAhead(bool readAhead) { m_readAhead = readAhead; }

private:
    /// Walks path, taking its entries from readAhead, or from the file system when null.
    bool walk(const std::string& path, WalkReadAhead* readAhead);

    CatalogueContext m_context;
    EntryLines& m_lines;
    bool m_readAhead = true;
};

} // namespace zuzozav
