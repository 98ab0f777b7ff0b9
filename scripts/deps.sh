#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, when missing.
set -euo pipefail
packages=(build-essential cmake pkg-config qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev
          libchm-dev fp-utils shared-mime-info locales
          libsqlite3-dev # the catalogue library (SQLite 3)
          libicu-dev # the library's case folding of names (ICU's common library)
          libxxhash-dev libssl-dev # content checksums (XXH3-128 and OpenSSL's SHA-256)
          libblkid-dev # the UUID and label of the file system a catalogued folder lies on
          xxhash e2fsprogs # tests only: xxh128sum checks manifests; mkfs.ext4 makes media images
          libfuse3-dev fuse3 # the benchmark's slow file system and its fusermount3
          nlohmann-json3-dev # tests only: reads the JSON Lines export back
          mandoc appstream desktop-file-utils # checks of the manual pages and desktop files
          qt6-wayland weston # the desktop program on Wayland, tested on weston's headless backend
          xvfb # the desktop tests that run on a real X server of their own
          zsh fish # the completion tests parse their completion files
          file) # CPack's search for the programs whose libraries the package depends on
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
