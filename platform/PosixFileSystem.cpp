#include "platform/PosixFileSystem.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav {
namespace {

void markHidden(DirectoryEntry& entry) {
    if (!entry.longName.empty() && entry.longName[0] == '.') {
        entry.attributes |= kAttributeHidden;
    }
}

// Attributes from the type a directory stream reports, for an entry whose stat failed
// for a reason other than its disappearance.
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

FileType fileTypeFromMode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return FileType::Folder;
    }
    if (S_ISLNK(mode)) {
        return FileType::Symlink;
    }
    if (S_ISFIFO(mode)) {
        return FileType::Fifo;
    }
    if (S_ISSOCK(mode)) {
        return FileType::Socket;
    }
    if (S_ISCHR(mode)) {
        return FileType::CharDevice;
    }
    if (S_ISBLK(mode)) {
        return FileType::BlockDevice;
    }
    return FileType::File;
}

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::unique_ptr<FolderEnumeration> openEnumeration(int fd);

class PosixFolderEnumeration final : public FolderEnumeration {
public:
    explicit PosixFolderEnumeration(DIR* dir) : m_dir(dir), m_fd(dirfd(dir)) {}
    ~PosixFolderEnumeration() override { closedir(m_dir); }
    PosixFolderEnumeration(const PosixFolderEnumeration&) = delete;
    PosixFolderEnumeration& operator=(const PosixFolderEnumeration&) = delete;

    bool next(DirectoryEntry& entry) override {
        EntryType type;
        while (nextName(m_name, type)) {
            if (describe(m_name, type, entry)) {
                return true;
            }
        }
        return false;
    }

    bool describesLater() const override { return true; }

    bool nextName(std::string& name, EntryType& type) override {
        errno = 0;
        const dirent* d = readdir(m_dir);
        if (d == nullptr) {
            return false;
        }
        name.assign(d->d_name);
        type.known = d->d_type != DT_UNKNOWN;
        type.attributes = attributesFromType(d->d_type);
        type.fileType = fileTypeFromDirent(d->d_type);
        return true;
    }

    bool describe(const std::string& name, const EntryType& type,
                  DirectoryEntry& entry) const override {
        struct stat st;
        if (fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            PosixFileSystem::describe(st, entry);
        } else if (errno == ENOENT) {
            return false; // vanished since the folder was read
        } else {
            entry.attributes = type.attributes;
            entry.fileType = type.fileType;
            entry.size = 0;
            entry.mtimeSeconds = 0;
            entry.mtimeNanoseconds = 0;
        }
        entry.longName = name;
        entry.shortName.clear();
        markHidden(entry);
        return true;
    }

    bool opensChildren() const override { return true; }

    std::unique_ptr<FolderEnumeration> openChild(const std::string& name,
                                                 const std::string& path) override {
        // open() of the whole path fails for a path this long; so must this.
        if (path.size() >= PATH_MAX) {
            return nullptr;
        }
        return openEnumeration(openat(m_fd, name.c_str(), kOpenFolderFlags));
    }

private:
    DIR* m_dir;
    int m_fd;
    std::string m_name;
};

// An enumeration of the folder open at fd (taken over), or null when fd is not one.
std::unique_ptr<FolderEnumeration> openEnumeration(int fd) {
    if (fd < 0) {
        return nullptr;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<PosixFolderEnumeration>(dir);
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
    entry.attributes = 0;
    entry.size = 0;
    if (S_ISDIR(st.st_mode)) {
        entry.attributes = kAttributeFolder;
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        entry.size = static_cast<std::uint64_t>(st.st_size);
    } else {
        entry.attributes = kAttributeSystem;
    }
    entry.fileType = fileTypeFromMode(st.st_mode);
    entry.mtimeSeconds = st.st_mtim.tv_sec;
    entry.mtimeNanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
}

bool PosixFileSystem::lookupItem(const std::string& path, DirectoryEntry& entry) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return false;
    }
    entry.longName = lastComponent(path);
    entry.shortName.clear();
    describe(st, entry);
    markHidden(entry);
    return true;
}

std::unique_ptr<FolderEnumeration> PosixFileSystem::openFolder(const std::string& path) {
    return openEnumeration(open(path.c_str(), kOpenFolderFlags));
}

} // namespace zuzozav
