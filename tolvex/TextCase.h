#pragma once

#include <string>

namespace tolvex {

// Upper-cases text character by character in the current locale's encoding (UTF-8 or a
// single-byte set). Bytes that do not form a valid character pass unchanged.
std::string UpperCaseText(const std::string& text);

} // namespace tolvex
