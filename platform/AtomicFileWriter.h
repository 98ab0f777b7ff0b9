#pragma once

#include "platform/InPlaceRewrite.h"

#include <functional>
#include <string>
#include <sys/stat.h>

namespace zuzozav {

/// Writes a file so that it either gets the new text whole or keeps its old text.
///
/// The kernel follows the path's symbolic links (so its own rules, such as
/// fs.protected_symlinks, apply), and the folder of the file it reached is found from what
/// it opened, never by resolving links here. Then, in this order of preference:
/// - Replace: the new text goes to a new file in that folder, made without a name
///   (O_TMPFILE) where the file system allows it, else with an unpredictable name and
///   O_EXCL (removed by a signal handler through PendingFiles while it exists). Commit
///   flushes it, gives it a name and renames it over the target. It takes the old file's
///   owner, group and permission bits, checked on the new file itself.
/// - Rewrite in place (InPlaceRewrite), decided before anything is written, where a
///   replacement would fail or change the file: no new file can be made in the folder, the
///   file has other hard links (they are kept), it is a mount point, the folder's sticky bit
///   keeps it from being replaced, or the new file cannot take its owner, group or mode.
/// - Stream: a device, a FIFO, or a descriptor named by /dev/stdout, /dev/fd/N and the
///   like is written as it is (a file the shell opened for appending keeps its text).
/// On any failure, on Abandon and in the destructor, the old file is left as it was.
class AtomicFileWriter {
public:
    /// How the new file of a replacement is made.
    enum class NewFiles {
        Unnamed, ///< without a name where the file system allows it, else named
        Named,   ///< always with a name beside the target
    };
    /// How the text reaches the target once it is open.
    enum class Method { None, Replace, Rewrite, Stream };

    explicit AtomicFileWriter(NewFiles newFiles = NewFiles::Unnamed) : m_newFiles(newFiles) {}
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    /// Gets ready to write path; returns false with errno set when that cannot be done,
    /// nothing then written anywhere (a read-only target fails as opening it for writing
    /// does, a link the kernel will not follow with its reason).
    bool Open(const std::string& path);
    /// The descriptor to write the new text to; -1 before Open.
    int fd() const;
    Method method() const { return m_method; }
    /// Whether the target itself gets the text (rewritten in place or streamed).
    bool writesInPlace() const { return m_method == Method::Rewrite || m_method == Method::Stream; }
    /// Makes the written text the target's; false with errno set when it could not be,
    /// the old file then as it was (but see putInPlace).
    bool Commit();
    /// After a failed Commit: the new text is in place all the same, only the folder could
    /// not be flushed to the disk afterwards (errno told why).
    bool putInPlace() const { return m_putInPlace; }
    /// Drops what was written: the target stays as it was.
    void Abandon();

private:
    bool openExisting();
    bool openNew(const std::string& path);
    bool openStream(int descriptor);
    bool findFolder();
    bool mustRewrite() const;
    bool openReplacement();
    bool openUnnamedReplacement();
    bool openNamedReplacement();
    bool takesOldOwnerAndMode();
    bool openRewrite();
    bool commitReplacement();
    bool commitStream();
    bool nameReplacement(std::string& temporaryName);
    /// Makes something under a new unpredictable name in the folder with make, trying
    /// again while the name is taken; the name is then m_named and held in PendingFiles.
    bool makeNamed(const std::function<bool(const std::string&)>& make);
    bool flushFolder();
    void holdPending(const std::string& name);
    void releasePending();

    NewFiles m_newFiles;
    Method m_method = Method::None;
    int m_fd = -1;       ///< the replacement, or the stream's descriptor
    int m_targetFd = -1; ///< O_PATH descriptor of the existing target
    int m_folderFd = -1; ///< O_PATH descriptor of the target's folder
    bool m_exists = false;
    bool m_madeEmpty = false; ///< the target was made empty by Open (through a dangling link)
    bool m_putInPlace = false;
    struct ::stat m_old {}; ///< the existing target as it was at Open
    std::string m_folder;   ///< the folder's path, for PendingFiles and nothing else
    std::string m_name;     ///< the target's name in its folder
    std::string m_named;    ///< the replacement's name while it has one
    int m_pendingSlot = -1;
    InPlaceRewrite m_rewrite;
};

} // namespace zuzozav
