#pragma once

#include <filesystem>
#include <string>

namespace tolvex::test {

// A fresh folder under the system's temporary folder, removed with its content on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes `content` to `file`, creating its folders.
void WriteTextFile(const std::filesystem::path& file, const std::string& content);

// The whole content of `file`; empty when it cannot be read.
std::string ReadTextFile(const std::filesystem::path& file);

} // namespace tolvex::test
