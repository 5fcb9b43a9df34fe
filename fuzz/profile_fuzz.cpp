// The settings engine on any file: whatever it reads, what it writes must read back the same, and
// writing that again must give the same bytes.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "tasks/profile.h"

namespace {

// Names and values the engine is asked to keep: names from letters, digits and a few marks (blanks
// inside), values from any printable ASCII, quotes and blanks at the ends included.
std::string pick(FuzzedDataProvider& data, std::string_view alphabet, std::size_t most) {
    std::string text;
    const std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, most);
    for (std::size_t i = 0; i < length && data.remaining_bytes() > 0; ++i) {
        text += alphabet[data.ConsumeIntegralInRange<std::size_t>(0, alphabet.size() - 1)];
    }
    return text;
}

constexpr std::string_view kNameAlphabet = "abcXYZ019_-. ";
constexpr std::string_view kValueAlphabet = " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~\t";

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv-fuzz-profile-" + std::to_string(::getpid()) + ".ini");
    return path;
}

void writeBytes(const std::string& bytes) {
    std::ofstream(scratchFile(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Entry {
    std::string section, key, value;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::string file = data.ConsumeRandomLengthString(4096);
    writeBytes(file);
    qv::Profile profile = qv::Profile::load(scratchFile());

    std::vector<Entry> written;
    const int writes = data.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < writes; ++i) {
        Entry entry{trimmed(pick(data, kNameAlphabet, 8)), trimmed(pick(data, kNameAlphabet, 8)),
                    pick(data, kValueAlphabet, 24)};
        if (entry.section.empty() || entry.key.empty()) continue;
        profile.write(entry.section, entry.key, entry.value);
        written.push_back(entry);
    }
    const std::string first = profile.bytes();

    writeBytes(first);
    const qv::Profile again = qv::Profile::load(scratchFile());
    qv::fuzz::check(again.sectionNames() == profile.sectionNames(), "profile round trip",
                    "sections differ after a reload");
    for (const Entry& entry : written) {
        // A later write of the same names (without case) replaced this one.
        const std::string want = profile.read(entry.section, entry.key);
        qv::fuzz::check(again.read(entry.section, entry.key) == want, "profile round trip",
                        "a written value reads back otherwise");
    }
    if (!written.empty()) {
        const Entry& last = written.back();
        qv::fuzz::check(profile.read(last.section, last.key) == last.value, "profile round trip",
                        "the last write does not read back");
    }
    qv::fuzz::check(again.bytes() == first, "profile round trip", "writing what was read changes the bytes");
    return 0;
}
