#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// An INI file in the Windows private-profile layout, parsed once and written whole. Section and
// key names match with ASCII letters compared without case; when a section name stands twice,
// reads and writes see only its first block. Text is GBK; a file with a UTF-8 byte-order mark is
// read as UTF-8 and written back as GBK.
class Profile {
public:
    // An absent or unreadable file gives an empty profile; `exists` tells whether anything of that
    // name exists.
    static Profile load(const std::filesystem::path& path, bool* exists = nullptr);

    std::string read(std::string_view section, std::string_view key) const;
    void write(std::string_view section, std::string_view key, std::string_view value);

    // Every section block in file order, names as written (a duplicated name stands twice).
    std::vector<std::string> sectionNames() const;
    // Removes the block at `index` of sectionNames(), its header and its lines.
    void removeBlock(std::size_t index);

    // The whole file as it would be written.
    std::string bytes() const;
    // Writes to a temporary file beside `path` and renames it into place; false when that fails,
    // and the old file is then untouched.
    bool save(const std::filesystem::path& path) const;

private:
    struct Line;
    std::vector<std::string> m_lines;  // placeholder; the engine chooses its own representation
};

}  // namespace qv
