#pragma once

#include <string>

namespace tolvex {

// Whether a file extension ("chm" or ".chm", any case) has a key under the classes root
// that can be opened for reading. The key's default value is not examined.
bool IsFileTypeRegistered(const std::string& extension);

} // namespace tolvex
