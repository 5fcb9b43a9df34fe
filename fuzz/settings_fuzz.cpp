// The settings file as the program keeps it: a file in any of its text forms, holding characters
// that GBK lacks, keys this version does not know, comments and every kind of line end, comes back
// byte for byte from a load and a save without edits; and after a task is deleted, the unknown keys
// of every task below it are found in the block of their own task under its new number.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "tasks/profile.h"
#include "tasks/settings.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

namespace {

enum class Form { gbk, utf8Marked, utf16le, utf16be };

// Pieces of values, UTF-8; those after the first six have no GBK form.
const char* const kPieces[] = {"a", " ",  "\"",     "'",  "|", "中文", "한국어",
                               "😀", "é€", "ＲＴＸ", "\t", "=", "ğ"};
constexpr std::size_t kGbkPieces = 6;
const char* const kEnds[] = {"\r\n", "\n", "\r"};

std::string pickValue(FuzzedDataProvider& data, bool unicode) {
    std::string value;
    const int pieces = data.ConsumeIntegralInRange(0, 6);
    const std::size_t last = unicode ? std::size(kPieces) - 1 : kGbkPieces - 1;
    for (int i = 0; i < pieces; ++i) value += kPieces[data.ConsumeIntegralInRange<std::size_t>(0, last)];
    return value;
}

std::string encode(const std::string& utf8, Form form) {
    switch (form) {
        case Form::gbk:
            return qv::utf8ToGbk(utf8);
        case Form::utf8Marked:
            return "\xEF\xBB\xBF" + utf8;
        case Form::utf16le:
        case Form::utf16be: {
            const bool big = form == Form::utf16be;
            std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
            for (const char16_t unit : qv::utf8ToUtf16(utf8)) {
                const char high = static_cast<char>(unit >> 8);
                const char low = static_cast<char>(unit & 0xFF);
                out += big ? high : low;
                out += big ? low : high;
            }
            return out;
        }
    }
    return utf8;
}

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv-fuzz-settings-" + std::to_string(::getpid()) + ".ini");
    return path;
}

std::string readBytes() {
    std::ifstream in(scratchFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& bytes) {
    std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const Form form = static_cast<Form>(data.ConsumeIntegralInRange(0, 3));
    const bool unicode = form != Form::gbk;
    auto end = [&] { return std::string(kEnds[data.ConsumeIntegralInRange<std::size_t>(0, 2)]); };

    // A file as a user may leave it: the keys the program writes all present, in any order and case.
    std::string file;
    if (data.ConsumeBool()) file += "; " + pickValue(data, unicode) + end();
    file += "[set]" + end();
    file += "sleep=" + pickValue(data, unicode) + end();
    file += "Music=" + pickValue(data, unicode) + end();
    file += "save = " + pickValue(data, unicode) + end();
    const int tasks = data.ConsumeIntegralInRange(1, 4);
    std::vector<std::string> unknownValues;  // the unknown key "间隔" of each task, in the file's text
    for (int task = 1; task <= tasks; ++task) {
        file += "[监控-" + std::to_string(task) + "]" + end();
        std::vector<std::string> lines = {
            "启用=" + pickValue(data, unicode), "链接=" + pickValue(data, unicode),
            "关键词=" + pickValue(data, unicode), "COOKIE=" + pickValue(data, unicode)};
        // Its own unknown key, a value no other task has.
        unknownValues.push_back("t" + std::to_string(task) + pickValue(data, unicode));
        lines.insert(lines.begin() + data.ConsumeIntegralInRange<std::ptrdiff_t>(0, 4),
                     "x间隔=" + unknownValues.back());
        if (data.ConsumeBool()) lines.push_back("; " + pickValue(data, unicode));
        for (const std::string& line : lines) file += line + end();
    }
    if (data.ConsumeBool() && file.ends_with("\n")) file.pop_back();
    const std::string original = encode(file, form);
    writeBytes(original);

    qv::Settings settings;
    qv::TaskTable table;
    table.setUpTaskTable();
    if (!qv::loadSettings(scratchFile(), settings, table)) return 0;
    // As the window holds it: its box shows the default for a file without the key.
    if (settings.threadsText.empty()) settings.threadsText = "8";
    qv::fuzz::check(qv::saveSettings(scratchFile(), settings, table), "settings round trip", "a save failed");
    qv::fuzz::check(readBytes() == original, "settings round trip", "a save without edits changed the bytes");

    // Deleting a task moves the blocks of those below it, their unknown keys with them.
    const int removed = data.ConsumeIntegralInRange(1, tasks);
    table.removeTask(removed);
    qv::fuzz::check(qv::saveSettings(scratchFile(), settings, table), "settings round trip", "a save failed");
    const qv::Profile saved = qv::Profile::load(scratchFile());
    const std::string key = qv::utf8ToGbk("x间隔");
    for (int task = 1, row = 1; task <= tasks; ++task) {
        if (task == removed) continue;
        const std::string value = saved.read(qv::taskSectionName(row++), key);
        qv::fuzz::check(value.starts_with("t" + std::to_string(task)), "settings round trip",
                        "an unknown key stayed behind when its task moved");
    }
    return 0;
}
