#pragma once

#include "platform/FileSystemPort.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuzozav {

/// A folder of the tree a WalkReadAhead reads, from when its parent's read meets it to
/// when the walk has passed it: what it is, where it lies, and what has been read of it.
///
/// Who owns whom (no cycle, so that a walk dropped early frees everything):
/// - the walk owns the folder it is in (its frames) and the one it enters next;
/// - a folder owns its chunks until the walk passes them, and a chunk owns the
///   sub-folders its entries name until the walk enters them;
/// - a queued or running unit shares its folder;
/// - a folder never owns its parent: parent is a plain pointer, valid until the folder
///   is opened, since the walk cannot pass its parent's end before that.
///
/// When each field is set (the lock is the read-ahead's one lock, ReadAheadThreads::mutex):
/// - path, name, described, outer, key, parent: before its first unit is queued; read
///   freely after (parent is cleared under the lock once the folder is opened);
/// - link, enumeration, openError, opened: by its first unit, published under the lock
///   with opened; the walk reads them once opened holds;
/// - chunks, namesRead, readError: grown and set under the lock; a chunk's entries are
///   the walk's once described is set under the lock;
/// - enumeration's lifetime, pins, unopenedChildren, chunkedSlot: the
///   OpenFolderCache's, under the lock.
struct ReadAheadFolder {
    /// A folder opened, with the folders it lies in: the current path of the walk,
    /// shared by the folders below it.
    struct PathLink {
        FileIdentity identity;
        std::shared_ptr<const PathLink> outer; ///< the folder it lies in; null for the root

        /// Whether identity is this folder's or one of those it lies in.
        bool holds(const FileIdentity& other) const {
            for (const PathLink* link = this; link != nullptr; link = link->outer.get()) {
                if (link->identity == other) {
                    return true;
                }
            }
            return false;
        }
    };

    /// One entry of a chunk, as read and described.
    struct Listed {
        EntryType type;
        int error = 0; ///< 0: described; ENOENT: vanished; else why it could not be
        std::uint32_t nameBegin = 0;
        std::uint32_t nameLength = 0;
        EntryDescription description;
        std::shared_ptr<ReadAheadFolder> child; ///< the folder entered, if this entry is one
    };

    /// Consecutive entries of a folder; the walk reads them once described is set.
    struct Chunk {
        std::vector<Listed> entries;
        std::string names; ///< each entry's name, NUL-terminated
        bool described = false;
    };

    std::string path;
    std::string name;                      ///< in its parent
    FileIdentity described;                ///< what its parent's read gave (not for the root)
    std::shared_ptr<const PathLink> outer; ///< the folders it lies in (null for the root)
    std::shared_ptr<const PathLink> link;  ///< once opened: itself, then outer
    std::vector<std::uint32_t> key;        ///< entry indices from the root down to this folder
    ReadAheadFolder* parent = nullptr;     ///< until opened: opened from its enumeration
    std::unique_ptr<FolderEnumeration> enumeration; ///< while pinned or parked
    std::vector<std::unique_ptr<Chunk>> chunks;     ///< in order; the walk frees those passed
    unsigned pins = 0;                              ///< OpenFolderCache::Pin objects held on it
    unsigned unopenedChildren = 0; ///< sub-folders queued to be opened from the enumeration
    bool chunkedSlot = false;      ///< read in chunks: holds one of the cache's slots for that
    int openError = 0;
    int readError = 0;
    bool opened = false;    ///< opening was tried (openError tells how it went)
    bool namesRead = false; ///< every chunk is in chunks
};

} // namespace zuzozav
