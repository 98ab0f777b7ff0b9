#pragma once

#include <cstdint>

namespace zuzozav {

/// One record of a folder as the getdents64 system call gives it (glibc has no
/// declaration of its own for it).
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

} // namespace zuzozav
