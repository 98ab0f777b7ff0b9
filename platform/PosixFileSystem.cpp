#include "platform/PosixFileSystem.h"

#include "platform/LinuxDirent64.h"
#include "platform/OwnedDescriptor.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace zuzozav {
namespace {

void markHidden(DirectoryEntry& entry) {
    if (!entry.longName.empty() && entry.longName[0] == '.') {
        entry.attributes |= kAttributeHidden;
    }
}

// Attributes from the type a directory stream reports, before the entry is described.
std::uint32_t attributesFromType(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return kAttributeFolder;
    case DT_REG:
    case DT_LNK:
    case DT_UNKNOWN:
        return 0;
    default:
        return kAttributeSystem;
    }
}

FileType fileTypeFromDirent(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return FileType::Folder;
    case DT_LNK:
        return FileType::Symlink;
    case DT_FIFO:
        return FileType::Fifo;
    case DT_SOCK:
        return FileType::Socket;
    case DT_CHR:
        return FileType::CharDevice;
    case DT_BLK:
        return FileType::BlockDevice;
    default:
        return FileType::File;
    }
}

// The same mapping for a stat mode, through the directory-entry type it stands for.
FileType fileTypeFromMode(mode_t mode) {
    return fileTypeFromDirent(static_cast<unsigned char>(IFTODT(mode)));
}

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A sub-folder of a walk: a link in its place is refused (ELOOP), not followed.
constexpr int kOpenSubFolderFlags = kOpenFolderFlags | O_NOFOLLOW;

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::unique_ptr<FolderEnumeration> openEnumeration(OwnedDescriptor fd, int& error);
std::unique_ptr<FolderEnumeration> openVerified(OwnedDescriptor fd, const FileIdentity& expected,
                                                const FileIdentity& parent, int& error);

// Folders are read with getdents64 (LinuxDirent64): glibc's readdir would add an fstat
// and an fcntl to every folder opened (fdopendir), which count on a tree of small folders.
constexpr std::size_t kReadBufferSize = 32768;

// Read buffers of closed enumerations, kept for the next ones: a tree of small folders
// would otherwise allocate and free one for every folder. A fixed set of places shared by
// every thread, taken and given without a lock: keeping a buffer allocates nothing (an
// enumeration gives its buffer back from its destructor), and no thread-local object
// needs a destructor registered when a thread first reads a folder (which fails when
// memory runs out, ending the program).
constexpr std::size_t kSpareBuffers = 32;
std::array<std::atomic<char*>, kSpareBuffers> g_spareBuffers{};

std::unique_ptr<char[]> takeReadBuffer() {
    for (std::atomic<char*>& spare : g_spareBuffers) {
        if (spare.load(std::memory_order_relaxed) != nullptr) {
            if (char* buffer = spare.exchange(nullptr, std::memory_order_acquire)) {
                return std::unique_ptr<char[]>(buffer);
            }
        }
    }
    return std::make_unique_for_overwrite<char[]>(kReadBufferSize);
}

void giveReadBuffer(std::unique_ptr<char[]> buffer) {
    for (std::atomic<char*>& spare : g_spareBuffers) {
        char* empty = nullptr;
        if (spare.load(std::memory_order_relaxed) == nullptr &&
            spare.compare_exchange_strong(empty, buffer.get(), std::memory_order_release,
                                          std::memory_order_relaxed)) {
            buffer.release();
            return;
        }
    }
}

// The fields of a description from what a stat tells.
void describeFrom(const struct stat& st, EntryDescription& description) {
    description.attributes = 0;
    description.size = 0;
    if (S_ISDIR(st.st_mode)) {
        description.attributes = kAttributeFolder;
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        description.size = static_cast<std::uint64_t>(st.st_size);
    } else {
        description.attributes = kAttributeSystem;
    }
    description.fileType = fileTypeFromMode(st.st_mode);
    description.mtimeSeconds = st.st_mtim.tv_sec;
    description.mtimeNanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    description.identity = identityOf(st);
}

class PosixFolderEnumeration final : public FolderEnumeration {
public:
    // The descriptor is owned from the call on: a buffer that cannot be had closes it.
    PosixFolderEnumeration(OwnedDescriptor fd, const FileIdentity& identity)
        : m_fd(std::move(fd)), m_identity(identity), m_buffer(takeReadBuffer()) {}
    ~PosixFolderEnumeration() override { giveReadBuffer(std::move(m_buffer)); }
    PosixFolderEnumeration(const PosixFolderEnumeration&) = delete;
    PosixFolderEnumeration& operator=(const PosixFolderEnumeration&) = delete;

    bool nextName(std::string& name, EntryType& type) override {
        if (m_pos == m_end && !readMore()) {
            return false;
        }
        const auto* d = reinterpret_cast<const LinuxDirent64*>(m_buffer.get() + m_pos);
        m_pos += d->d_reclen;
        name.assign(d->d_name);
        type.known = d->d_type != DT_UNKNOWN;
        type.attributes = attributesFromType(d->d_type);
        type.fileType = fileTypeFromDirent(d->d_type);
        type.inode = d->d_ino;
        return true;
    }

    int readError() const override { return m_readError; }

    int describe(const std::string& name, const EntryType&, DirectoryEntry& entry) const override {
        EntryDescription description;
        const int error = describeName(name.c_str(), description);
        if (error != 0) {
            return error;
        }
        ApplyDescription(description, entry);
        entry.longName = name;
        entry.shortName.clear();
        return 0;
    }

    void describeAll(std::size_t count, const char* const* names, const EntryType*,
                     EntryDescription* descriptions, int* errors) const override {
        for (std::size_t i = 0; i < count; ++i) {
            errors[i] = describeName(names[i], descriptions[i]);
        }
    }

    FileIdentity identity() const override { return m_identity; }

    std::unique_ptr<FolderEnumeration> openChild(const std::string& name, const std::string& path,
                                                 const FileIdentity& expected,
                                                 int& error) override {
        // open() of the whole path fails for a path this long; so must this.
        if (path.size() >= PATH_MAX) {
            error = ENAMETOOLONG;
            return nullptr;
        }
        return openVerified(OwnedDescriptor(openat(m_fd.get(), name.c_str(), kOpenSubFolderFlags)),
                            expected, m_identity, error);
    }

private:
    // Describes the entry name of this folder, not following a link; 0 or the error number.
    int describeName(const char* name, EntryDescription& description) const {
        struct stat st;
        if (fstatat(m_fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno; // ENOENT: vanished since the folder was read
        }
        describeFrom(st, description);
        if (name[0] == '.') {
            description.attributes |= kAttributeHidden;
        }
        return 0;
    }

    // Refills the buffer; false at the end or on a read error (m_readError then set).
    bool readMore() {
        if (m_atEnd) {
            return false;
        }
        long n = 0;
        do {
            n = syscall(SYS_getdents64, m_fd.get(), m_buffer.get(), kReadBufferSize);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            m_readError = n < 0 ? errno : 0;
            m_atEnd = true;
            return false;
        }
        m_pos = 0;
        m_end = static_cast<std::size_t>(n);
        return true;
    }

    OwnedDescriptor m_fd;
    FileIdentity m_identity;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    int m_readError = 0;
    bool m_atEnd = false;
};

// An enumeration of the folder open at fd (taken over), or null with error set when
// the folder could not be opened or its identity not be had.
std::unique_ptr<FolderEnumeration> openEnumeration(OwnedDescriptor fd, int& error) {
    struct stat st;
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::make_unique<PosixFolderEnumeration>(std::move(fd), identityOf(st));
}

// Whether the folder open at fd, whose identity is opened, is a file system mounted since
// the folder described as expected was: on another device, with its mount point in the
// folder parent (".." of a file system's root is the mount point's folder). A folder put
// in the described one's place by rename is on the same device; one on another device
// reached through a link swapped in above it has its mount point elsewhere.
bool mountedSinceDescribed(int fd, const FileIdentity& opened, const FileIdentity& expected,
                           const FileIdentity& parent) {
    if (opened.device == expected.device) {
        return false;
    }
    const int up = openat(fd, "..", kOpenFolderFlags);
    if (up < 0) {
        return false;
    }
    struct stat st;
    const bool inParent = fstat(up, &st) == 0 && identityOf(st) == parent;
    close(up);
    return inParent;
}

// An enumeration of the sub-folder open at fd (taken over, opened without following a
// link), described as expected in the folder parent; null with error set when it could
// not be opened or is not the folder described (kErrorFolderReplaced).
std::unique_ptr<FolderEnumeration> openVerified(OwnedDescriptor fd, const FileIdentity& expected,
                                                const FileIdentity& parent, int& error) {
    if (!fd.valid()) {
        error = errno;
        // A link (ELOOP, from O_NOFOLLOW) or a file where a folder was described.
        if (error == ELOOP || error == ENOTDIR) {
            error = kErrorFolderReplaced;
        }
        return nullptr;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    const FileIdentity opened = identityOf(st);
    if (opened != expected && !mountedSinceDescribed(fd.get(), opened, expected, parent)) {
        error = kErrorFolderReplaced;
        return nullptr;
    }
    error = 0;
    return std::make_unique<PosixFolderEnumeration>(std::move(fd), opened);
}

std::string lastComponent(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(begin, end - begin);
}

} // namespace

void PosixFileSystem::describe(const struct stat& st, DirectoryEntry& entry) {
    EntryDescription description;
    describeFrom(st, description);
    ApplyDescription(description, entry);
}

bool PosixFileSystem::lookupItem(const std::string& path, DirectoryEntry& entry, int& error) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        error = path.empty() ? ENOENT : errno;
        return false;
    }
    error = 0;
    entry.longName = lastComponent(path);
    entry.shortName.clear();
    describe(st, entry);
    markHidden(entry);
    return true;
}

std::unique_ptr<FolderEnumeration> PosixFileSystem::openFolder(const std::string& path,
                                                               int& error) {
    return openEnumeration(OwnedDescriptor(open(path.c_str(), kOpenFolderFlags)), error);
}

std::unique_ptr<FolderEnumeration> PosixFileSystem::openSubFolder(const std::string& path,
                                                                  const FileIdentity& expected,
                                                                  const FileIdentity& parent,
                                                                  int& error) {
    return openVerified(OwnedDescriptor(open(path.c_str(), kOpenSubFolderFlags)), expected, parent,
                        error);
}

} // namespace zuzozav
