#include "tasks/profile.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "tasks/atomic_file.h"
#include "text/ascii.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

std::u16string utf16FromBytes(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    }
    return text;
}

void appendUtf16Bytes(std::string& out, std::u16string_view text, bool bigEndian) {
    out.reserve(out.size() + text.size() * 2);
    for (const char16_t unit : text) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
}

// A line of `content` from `pos`: its text, its end (CR LF, LF, a bare CR, or none at the end of
// the file); `pos` moves past it. The break bytes are never a GBK trail byte, so this also splits
// GBK text correctly.
std::string_view nextLine(std::string_view content, std::size_t& pos, std::string_view& end) {
    const std::size_t stop = content.find_first_of("\r\n", pos);
    std::string_view text = content.substr(pos, stop == npos ? npos : stop - pos);
    if (stop == npos) {
        end = {};
        pos = content.size();
    } else if (content[stop] == '\r' && stop + 1 < content.size() && content[stop + 1] == '\n') {
        end = kCrLf;
        pos = stop + 2;
    } else {
        end = content.substr(stop, 1);
        pos = stop + 1;
    }
    return text;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// The profile functions trim spaces and tabs, unlike the program's own trim of spaces only.
std::string decodeValue(std::string_view raw) {
    std::string_view value = trimBlanks(raw);
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// Quoted only when reading would otherwise lose blanks or quotes; everything else stays as Windows
// writes it.
std::string encodeValue(std::string_view value) {
    const bool needsQuotes =
        !value.empty() && (isAsciiBlank(value.front()) || isAsciiBlank(value.back()) ||
                           (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()));
    if (!needsQuotes) return std::string(value);
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted += value;
    quoted += '"';
    return quoted;
}

// A header is "[" name "]" after leading blanks; text after the last "]" is ignored, and a line
// without "]" opens no section.
bool sectionHeader(std::string_view text, std::string* name) {
    const std::string_view line = trimBlanks(text);
    if (line.empty() || line.front() != '[') return false;
    const std::size_t close = findLast(line, "]");
    if (close == npos) return false;
    *name = std::string(trimBlanks(line.substr(1, close - 1)));
    return true;
}

bool isBlankLine(std::string_view text) { return trimBlanks(text).empty(); }

}  // namespace

Profile Profile::load(const std::filesystem::path& path, bool* exists, TextForm unmarked) {
    const TextForm newForm = unmarked == TextForm::utf8 ? TextForm::utf8 : TextForm::gbk;
    std::error_code ec;
    const bool present = std::filesystem::exists(path, ec);
    if (exists != nullptr) *exists = present;
    if (!present) {
        Profile empty;
        empty.m_form = newForm;
        return empty;
    }

    std::error_code error;
    const std::string content = readWholeFile(path, error);
    if (error) {
        Profile unread;
        unread.m_form = newForm;
        unread.m_readError = error;
        return unread;
    }
    const std::string_view text(content);
    if (text.starts_with(kUtf8Bom)) {
        const std::string_view rest = text.substr(kUtf8Bom.size());
        if (highestCharIfUtf8(rest)) return parse(rest, TextForm::utf8Marked);
        return parse(rest, TextForm::gbkMarked);
    }
    if (text.starts_with(kUtf16LeBom) || text.starts_with(kUtf16BeBom)) {
        const bool bigEndian = text.starts_with(kUtf16BeBom);
        const std::string utf8 = utf16ToUtf8(utf16FromBytes(text.substr(2), bigEndian));
        return parse(utf8, bigEndian ? TextForm::utf16beMarked : TextForm::utf16leMarked);
    }
    if (newForm == TextForm::utf8 && highestCharIfUtf8(text)) return parse(text, TextForm::utf8);
    return parse(text, TextForm::gbk);
}

Profile Profile::parse(std::string_view content, TextForm form) {
    Profile profile;
    profile.m_form = form;
    const bool unicode = form == TextForm::utf8 || form == TextForm::utf8Marked ||
                         form == TextForm::utf16leMarked || form == TextForm::utf16beMarked;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::string_view endView;
        const std::string_view raw = nextLine(content, pos, endView);
        std::string end(endView);
        // Parsed in GBK like any other file; the line keeps its own bytes for the write back.
        std::string text = unicode ? utf8ToGbk(raw) : std::string(raw);
        std::optional<std::string> original;
        if (unicode) original.emplace(raw);

        std::string name;
        if (sectionHeader(text, &name)) {
            ProfileSection block;
            block.m_header.text = std::move(text);
            block.m_header.end = std::move(end);
            block.m_header.unicode = std::move(original);
            block.m_name = std::move(name);
            profile.m_blocks.push_back(std::move(block));
            continue;
        }
        ProfileLine line = ProfileLine::parse(std::move(text), std::move(end));
        line.unicode = std::move(original);
        if (profile.m_blocks.empty()) {
            profile.m_preamble.push_back(std::move(line));
        } else {
            profile.m_blocks.back().m_lines.push_back(std::move(line));
        }
    }
    profile.indexBlocks();
    return profile;
}

ProfileLine ProfileLine::parse(std::string text, std::string end) {
    ProfileLine line;
    line.text = std::move(text);
    line.end = std::move(end);
    const std::size_t equals = findText(line.text, "=");
    if (equals != npos) {
        line.isKey = true;
        line.equals = equals;
        line.foldedKey = toLowerAscii(trimBlanks(std::string_view(line.text).substr(0, equals)));
    }
    return line;
}

ProfileSection::ProfileSection(std::string_view name) : m_name(name) {
    m_header.text = "[" + std::string(name) + "]";
    m_header.end = kCrLf;
}

std::string ProfileSection::read(std::string_view key) const {
    const std::string folded = toLowerAscii(key);
    for (const ProfileLine& line : m_lines) {
        if (line.isKey && line.foldedKey == folded) {
            return decodeValue(std::string_view(line.text).substr(line.equals + 1));
        }
    }
    return {};
}

bool ProfileSection::has(std::string_view key) const {
    const std::string folded = toLowerAscii(key);
    for (const ProfileLine& line : m_lines) {
        if (line.isKey && line.foldedKey == folded) return true;
    }
    return false;
}

void ProfileSection::write(std::string_view key, std::string_view value) {
    const std::string folded = toLowerAscii(key);
    for (ProfileLine& line : m_lines) {
        if (!line.isKey || line.foldedKey != folded) continue;
        // A value the program did not change keeps its line as the user wrote it: its spacing, its
        // quotes, and in a Unicode file the characters that GBK lacks.
        if (decodeValue(std::string_view(line.text).substr(line.equals + 1)) == value) return;
        // The key keeps the spelling it has in the file.
        std::string spelled(trimBlanks(std::string_view(line.text).substr(0, line.equals)));
        spelled += '=';
        spelled += encodeValue(value);
        line = ProfileLine::parse(std::move(spelled), std::string(kCrLf));
        return;
    }

    std::string text(key);
    text += '=';
    text += encodeValue(value);
    // After the block's last non-blank line, so blank lines that part it from the next section stay
    // where they are.
    std::size_t at = m_lines.size();
    while (at > 0 && isBlankLine(m_lines[at - 1].text)) --at;
    ProfileLine& before = at == 0 ? m_header : m_lines[at - 1];
    if (before.end.empty()) before.end = kCrLf;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                   ProfileLine::parse(std::move(text), std::string(kCrLf)));
}

void ProfileSection::rename(std::string_view name) {
    if (name == m_name) return;
    m_name = name;
    m_header.text = "[" + std::string(name) + "]";
    m_header.unicode.reset();
    if (m_header.end.empty()) m_header.end = kCrLf;
}

ProfileLine* ProfileSection::lastLine() { return m_lines.empty() ? &m_header : &m_lines.back(); }

void Profile::indexBlocks() {
    m_firstBlock.clear();
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
        m_firstBlock.try_emplace(toLowerAscii(m_blocks[i].name()), i);
}

const ProfileSection* Profile::firstBlock(std::string_view section) const {
    const auto it = m_firstBlock.find(toLowerAscii(section));
    return it == m_firstBlock.end() ? nullptr : &m_blocks[it->second];
}

std::string Profile::read(std::string_view section, std::string_view key) const {
    const ProfileSection* block = firstBlock(section);
    return block == nullptr ? std::string() : block->read(key);
}

bool Profile::has(std::string_view section, std::string_view key) const {
    const ProfileSection* block = firstBlock(section);
    return block != nullptr && block->has(key);
}

std::string Profile::readBlock(std::size_t index, std::string_view key) const {
    return index < m_blocks.size() ? m_blocks[index].read(key) : std::string();
}

void Profile::endLastLine() {
    ProfileLine* last = nullptr;
    if (!m_blocks.empty()) {
        last = m_blocks.back().lastLine();
    } else if (!m_preamble.empty()) {
        last = &m_preamble.back();
    }
    if (last != nullptr && last->end.empty()) last->end = kCrLf;
}

void Profile::write(std::string_view section, std::string_view key, std::string_view value) {
    const ProfileSection* found = firstBlock(section);
    if (found == nullptr) {
        ProfileSection block(section);
        block.write(key, value);
        appendBlock(std::move(block));
        return;
    }
    m_blocks[static_cast<std::size_t>(found - m_blocks.data())].write(key, value);
}

std::vector<std::string> Profile::sectionNames() const {
    std::vector<std::string> names;
    names.reserve(m_blocks.size());
    for (const ProfileSection& block : m_blocks) names.push_back(block.name());
    return names;
}

void Profile::removeBlock(std::size_t index) {
    if (index >= m_blocks.size()) return;
    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(index));
    indexBlocks();
}

void Profile::replaceBlock(std::size_t index, ProfileSection section) {
    if (index >= m_blocks.size()) return;
    // A block that ended the file may now stand before others: its last line needs an end.
    if (index + 1 < m_blocks.size()) {
        ProfileLine* last = section.lastLine();
        if (last->end.empty()) last->end = kCrLf;
    }
    const bool sameName = toLowerAscii(m_blocks[index].name()) == toLowerAscii(section.name());
    m_blocks[index] = std::move(section);
    // Thousands of task blocks are replaced under their own names in one save.
    if (!sameName) indexBlocks();
}

void Profile::appendBlock(ProfileSection section) {
    endLastLine();
    m_firstBlock.try_emplace(toLowerAscii(section.name()), m_blocks.size());
    m_blocks.push_back(std::move(section));
}

std::string Profile::bytes() const {
    const bool unicode = m_form == TextForm::utf8 || m_form == TextForm::utf8Marked ||
                         m_form == TextForm::utf16leMarked || m_form == TextForm::utf16beMarked;
    std::string out;
    if (m_form == TextForm::gbkMarked) out += kUtf8Bom;
    const auto append = [&out, unicode](const ProfileLine& line) {
        if (!unicode) {
            out += line.text;
        } else if (line.unicode) {
            out += *line.unicode;
        } else {
            out += gbkToUtf8(line.text);
        }
        out += line.end;
    };
    for (const ProfileLine& line : m_preamble) append(line);
    for (const ProfileSection& block : m_blocks) {
        append(block.m_header);
        for (const ProfileLine& line : block.m_lines) append(line);
    }
    switch (m_form) {
        case TextForm::gbk:
        case TextForm::gbkMarked:
        case TextForm::utf8:
            return out;
        case TextForm::utf8Marked:
            return std::string(kUtf8Bom) + out;
        case TextForm::utf16leMarked:
        case TextForm::utf16beMarked: {
            const bool bigEndian = m_form == TextForm::utf16beMarked;
            std::string encoded(bigEndian ? kUtf16BeBom : kUtf16LeBom);
            appendUtf16Bytes(encoded, utf8ToUtf16(out), bigEndian);
            return encoded;
        }
    }
    return out;
}

bool Profile::save(const std::filesystem::path& path) const { return !saveWithCause(path); }

std::error_code Profile::saveWithCause(const std::filesystem::path& path) const {
    return replaceUserFile(path, bytes());
}

}  // namespace qv
