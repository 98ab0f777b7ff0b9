#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test twice:
# once in a plain build and once under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the core, CLI and library tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Debian turns fs.protected_symlinks on; a machine that has it off would skip the test of
# links planted in shared folders. As root, the Debian default is set where it is missing.
if [ "$(id -u)" = 0 ] && [ "$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)" = 0 ]; then
    sysctl -qw fs.protected_symlinks=1 2>/dev/null || true
fi
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# The plain build without debug information, a third less to compile and link; the
# sanitizer builds keep it for their reports.
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
      -DZUZOZAV_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZUZOZAV_WERROR=ON -DZUZOZAV_SANITIZE=ON \
      -DZUZOZAV_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j"$jobs")

# The core once more under ThreadSanitizer: the folder walk reads ahead on a second thread,
# and the library indexes names on one while it stores rows.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DZUZOZAV_WERROR=ON -DZUZOZAV_BUILD_UI=OFF \
      -DZUZOZAV_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build-tsan -j"$jobs" --target core_tests cli_tests library_tests zuzozav-cli
export TSAN_OPTIONS=halt_on_error=1
(cd build-tsan && ctest --output-on-failure -j"$jobs" -R '^(core|cli|library)\.')
