#pragma once

// What both floor walkers ask of the kernel: folder records as getdents64 returns them
// (glibc's readdir buffer is smaller than ours), and the statx fields a catalogue needs.

#include "platform/LinuxDirent64.h"

#include <cstddef>
#include <sys/stat.h>

using zuzozav::LinuxDirent64;

constexpr std::size_t kReadSize = 1 << 20;
constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME;
