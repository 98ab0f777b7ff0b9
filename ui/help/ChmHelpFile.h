#pragma once

#include "HelpContextMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct chmFile;

// Read access to a compiled HTML Help file (.chm), through chmlib: the objects it holds
// (topics, style sheets, images), its title and default topic, and its help context map.
//
// Topic paths are given as inside the file, with or without a leading '/'
// ("options.htm", "/options.htm"); a "#fragment" or "?query" on a path is ignored when the
// object is looked up. Lookups ignore case, as the help file format does.
//
// The context map is the text object kContextMapPath inside the file (format: HelpContextMap).
// Not thread-safe: use one object from one thread.
class ChmHelpFile {
public:
    // Object inside the help file that maps help context numbers to topics.
    static constexpr std::string_view kContextMapPath = "/contexts.map";

    ChmHelpFile() = default;
    ~ChmHelpFile();
    ChmHelpFile(const ChmHelpFile&) = delete;
    ChmHelpFile& operator=(const ChmHelpFile&) = delete;
    ChmHelpFile(ChmHelpFile&& other) noexcept;
    ChmHelpFile& operator=(ChmHelpFile&& other) noexcept;

    // Opens the help file at path, closing any file opened before. False when the file is
    // missing, unreadable or not a compiled HTML Help file; the object is then closed.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Path the file was opened with; empty when closed.
    const std::string& Path() const { return m_path; }

    // Whether the file holds a topic (or other file object, not a folder) at this path.
    bool Contains(std::string_view path) const;

    // The bytes of the topic (or style sheet, image, ...) at this path, or nothing when there
    // is none or it cannot be read.
    std::optional<std::string> Read(std::string_view path) const;

    // The bytes of the object at exactly this object path, taken as it stands (no fragment is
    // removed): for the file's own objects such as "/#SYSTEM" and the paths of ObjectPaths.
    std::optional<std::string> ReadObject(const std::string& objectPath) const;

    // Paths of all objects in the file (each starting with '/' or "::"), in the file's order.
    std::vector<std::string> ObjectPaths() const;

    // The default topic named in the file's header, without a leading '/' ("index.htm");
    // empty when the header names none.
    const std::string& DefaultTopic() const { return m_defaultTopic; }

    // The title named in the file's header; empty when none.
    const std::string& Title() const { return m_title; }

    // The topic (path, possibly with "#fragment") that a help context number opens, or
    // nothing when the file does not map it.
    std::optional<std::string> TopicForContext(std::uint32_t context) const;

    // The object path a topic path refers to: leading '/' added, "#fragment" and "?query"
    // removed. "options.htm#hidsys" gives "/options.htm".
    static std::string ObjectPath(std::string_view topic);

private:
    void ReadSystemHeader();

    chmFile* m_file = nullptr;
    std::string m_path;
    std::string m_defaultTopic;
    std::string m_title;
    HelpContextMap m_contexts;
};
