#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace qv {

// One line of a profile: its GBK text and line end, and, for a file stored in a Unicode form, the
// line as read, so that a line the program does not rewrite keeps every character.
struct ProfileLine {
    std::string text;        // without its line end
    std::string end;         // "\r\n", "\n", "\r", or empty for a last line without one
    std::string foldedKey;   // the trimmed key name, A-Z lower-cased; empty when no key
    std::size_t equals = 0;  // position of the first "=" in `text` when `isKey`
    bool isKey = false;
    // The line as read from a Unicode file, UTF-8: written back as it was, so characters that GBK
    // lacks survive in the lines the program does not rewrite.
    std::optional<std::string> unicode;

    static ProfileLine parse(std::string text, std::string end);
};

// One section block as it stands in a file: its header line and every line up to the next header.
// It can leave its profile and go back into another place of it (a task carries its block, with the
// keys this version does not know and the user's comments, to the number it has after a delete).
class ProfileSection {
public:
    // A new block "[name]" with no lines.
    explicit ProfileSection(std::string_view name);

    const std::string& name() const { return m_name; }
    // The value of the first line of `key`, read as Windows reads it; empty when there is none.
    std::string read(std::string_view key) const;
    bool has(std::string_view key) const;
    // Sets the value in place, or adds the key after the block's last line that is not blank. A
    // line whose value already reads as `value` stays byte for byte as it was, whatever its form.
    void write(std::string_view key, std::string_view value);
    // Gives the block another name; the header is rewritten only when the name differs.
    void rename(std::string_view name);

private:
    friend class Profile;
    ProfileSection() = default;
    ProfileLine* lastLine();

    ProfileLine m_header;
    std::string m_name;  // trimmed, as written
    std::vector<ProfileLine> m_lines;
};

// An INI file in the Windows private-profile layout, parsed once and written whole. Section and
// key names match with ASCII letters compared without case; when a section name stands twice,
// reads and writes by name see only its first block. Text is GBK at this interface; the file keeps
// the form it was read in (see TextForm). Lines end with CR LF, LF or a bare CR.
//
// Reading follows the Windows functions: the text after the first "=", without the spaces and tabs
// at both ends and without one pair of the same quote character around it. Unlike them, a value is
// never cut (their 10,239-byte buffer would shorten long keyword lists), and a value that the plain
// form would not bring back (blanks at an end, or wrapped in quotes) is written inside double
// quotes. Lines the program does not write stay byte for byte as they were.
class Profile {
public:
    // How the file's text is stored; a save writes the form the file was read in.
    enum class TextForm {
        gbk,
        utf8,           // UTF-8 without a mark, for a file that the caller asks to be UTF-8
        utf8Marked,     // UTF-8 behind its byte-order mark
        gbkMarked,      // a UTF-8 mark before bytes that are not UTF-8: GBK, the mark kept
        utf16leMarked,  // UTF-16 with the mark FF FE
        utf16beMarked,  // UTF-16 with the mark FE FF
    };

    // An absent or unreadable file gives an empty profile; `exists` tells whether anything of that
    // name exists. `unmarked` is the form of a file without a byte-order mark, and of a new one:
    // gbk, or utf8 (a file that is not well-formed UTF-8 is still read as GBK).
    static Profile load(const std::filesystem::path& path, bool* exists = nullptr,
                        TextForm unmarked = TextForm::gbk);
    // True when the file exists but could not be read: saving this profile would replace what the
    // file holds with what little was written here.
    bool unreadable() const { return static_cast<bool>(m_readError); }
    // Why the file could not be read; empty when it was.
    std::error_code readError() const { return m_readError; }
    TextForm textForm() const { return m_form; }

    std::string read(std::string_view section, std::string_view key) const;
    // Whether the section holds the key, with any value.
    bool has(std::string_view section, std::string_view key) const;
    // Reads from the block at `index` of sectionNames(), even when an earlier block has its name.
    std::string readBlock(std::size_t index, std::string_view key) const;
    void write(std::string_view section, std::string_view key, std::string_view value);

    // Every section block in file order, names as written (a duplicated name stands twice).
    std::vector<std::string> sectionNames() const;
    // Removes the block at `index` of sectionNames(), its header and its lines.
    void removeBlock(std::size_t index);
    // The block at `index` of sectionNames(); replaced or appended whole, header included.
    const ProfileSection& section(std::size_t index) const { return m_blocks[index]; }
    void replaceBlock(std::size_t index, ProfileSection section);
    void appendBlock(ProfileSection section);

    // The whole file as it would be written.
    std::string bytes() const;
    // Writes to a temporary file beside the file `path` leads to and renames it into place (see
    // replaceUserFile); false when that fails, and the old file is then untouched.
    bool save(const std::filesystem::path& path) const;
    // As save, with the cause of a failure; empty on success.
    std::error_code saveWithCause(const std::filesystem::path& path) const;

private:
    static Profile parse(std::string_view content, TextForm form);
    const ProfileSection* firstBlock(std::string_view section) const;
    void endLastLine();
    void indexBlocks();

    std::vector<ProfileLine> m_preamble;  // lines before the first section header; no section reads them
    std::vector<ProfileSection> m_blocks;
    std::unordered_map<std::string, std::size_t> m_firstBlock;  // folded name -> first block
    TextForm m_form = TextForm::gbk;
    std::error_code m_readError;
};

}  // namespace qv
