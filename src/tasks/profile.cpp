#include "tasks/profile.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "tasks/atomic_file.h"
#include "text/ascii.h"
#include "text/codepage.h"
#include "text/gbk_text.h"

namespace qv {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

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

Profile Profile::load(const std::filesystem::path& path, bool* exists) {
    std::error_code ec;
    const bool present = std::filesystem::exists(path, ec);
    if (exists != nullptr) *exists = present;
    if (!present) return Profile{};

    Profile unread;
    unread.m_unreadable = true;
    std::ifstream in(path, std::ios::binary);
    if (!in) return unread;
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return unread;
    if (content.starts_with(kUtf8Bom)) content = utf8ToGbk(std::string_view(content).substr(kUtf8Bom.size()));
    return parse(content);
}

Profile Profile::parse(std::string_view content) {
    Profile profile;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t lf = content.find('\n', pos);
        std::string_view text = content.substr(pos, lf == npos ? npos : lf - pos);
        std::string end;
        if (lf != npos) {
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
                end = kCrLf;
            } else {
                end = "\n";
            }
            pos = lf + 1;
        } else {
            pos = content.size();
        }

        std::string name;
        if (sectionHeader(text, &name)) {
            Block block;
            block.header.text = text;
            block.header.end = std::move(end);
            block.name = std::move(name);
            profile.m_blocks.push_back(std::move(block));
            continue;
        }
        Line line = keyLine(std::string(text), std::move(end));
        if (profile.m_blocks.empty()) {
            profile.m_preamble.push_back(std::move(line));
        } else {
            profile.m_blocks.back().lines.push_back(std::move(line));
        }
    }
    profile.indexBlocks();
    return profile;
}

Profile::Line Profile::keyLine(std::string text, std::string end) {
    Line line;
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

void Profile::indexBlocks() {
    m_firstBlock.clear();
    for (std::size_t i = 0; i < m_blocks.size(); ++i)
        m_firstBlock.try_emplace(toLowerAscii(m_blocks[i].name), i);
}

const Profile::Block* Profile::firstBlock(std::string_view section) const {
    const auto it = m_firstBlock.find(toLowerAscii(section));
    return it == m_firstBlock.end() ? nullptr : &m_blocks[it->second];
}

std::string Profile::read(std::string_view section, std::string_view key) const {
    const Block* block = firstBlock(section);
    if (block == nullptr) return {};
    const std::string folded = toLowerAscii(key);
    for (const Line& line : block->lines) {
        if (line.isKey && line.foldedKey == folded) {
            return decodeValue(std::string_view(line.text).substr(line.equals + 1));
        }
    }
    return {};
}

void Profile::endLastLine() {
    Line* last = nullptr;
    if (!m_blocks.empty()) {
        Block& block = m_blocks.back();
        last = block.lines.empty() ? &block.header : &block.lines.back();
    } else if (!m_preamble.empty()) {
        last = &m_preamble.back();
    }
    if (last != nullptr && last->end.empty()) last->end = kCrLf;
}

void Profile::write(std::string_view section, std::string_view key, std::string_view value) {
    std::string text(key);
    text += '=';
    text += encodeValue(value);

    const Block* found = firstBlock(section);
    if (found == nullptr) {
        endLastLine();
        Block block;
        block.header.text = "[" + std::string(section) + "]";
        block.header.end = kCrLf;
        block.name = section;
        block.lines.push_back(keyLine(std::move(text), std::string(kCrLf)));
        m_firstBlock.try_emplace(toLowerAscii(section), m_blocks.size());
        m_blocks.push_back(std::move(block));
        return;
    }

    Block& block = m_blocks[static_cast<std::size_t>(found - m_blocks.data())];
    const std::string folded = toLowerAscii(key);
    for (Line& line : block.lines) {
        if (line.isKey && line.foldedKey == folded) {
            // The key keeps the spelling it has in the file.
            std::string spelled(trimBlanks(std::string_view(line.text).substr(0, line.equals)));
            spelled += '=';
            spelled += encodeValue(value);
            line = keyLine(std::move(spelled), std::string(kCrLf));
            return;
        }
    }

    // After the block's last non-blank line, so blank lines that part it from the next section stay
    // where they are.
    std::size_t at = block.lines.size();
    while (at > 0 && isBlankLine(block.lines[at - 1].text)) --at;
    Line& before = at == 0 ? block.header : block.lines[at - 1];
    if (before.end.empty()) before.end = kCrLf;
    block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(at),
                       keyLine(std::move(text), std::string(kCrLf)));
}

std::vector<std::string> Profile::sectionNames() const {
    std::vector<std::string> names;
    names.reserve(m_blocks.size());
    for (const Block& block : m_blocks) names.push_back(block.name);
    return names;
}

void Profile::removeBlock(std::size_t index) {
    if (index >= m_blocks.size()) return;
    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(index));
    indexBlocks();
}

std::string Profile::bytes() const {
    std::string out;
    const auto append = [&out](const Line& line) {
        out += line.text;
        out += line.end;
    };
    for (const Line& line : m_preamble) append(line);
    for (const Block& block : m_blocks) {
        append(block.header);
        for (const Line& line : block.lines) append(line);
    }
    return out;
}

bool Profile::save(const std::filesystem::path& path) const {
    return writeFileAtomically(path, bytes(), Durability::synced);
}

}  // namespace qv
