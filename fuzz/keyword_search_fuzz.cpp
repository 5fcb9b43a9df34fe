// The many-keyword search against the one-keyword rule it stands for: for every keyword, found
// exactly when findText finds it.
#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "text/gbk_text.h"
#include "text/keyword_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // Enough keywords to take both the one-by-one path and the indexed one.
    std::vector<std::string> keywords(data.ConsumeIntegralInRange<std::size_t>(0, 24));
    for (std::string& keyword : keywords) {
        keyword = data.ConsumeRandomLengthString(12);
    }
    const std::string text = data.ConsumeRemainingBytesAsString();
    const std::atomic<bool> abort{false};
    const std::optional<std::vector<bool>> found = qv::KeywordSearch(keywords).findIn(text, abort);
    if (!found || found->size() != keywords.size()) {
        std::fprintf(stderr, "keyword search gave no answer or a wrong count\n");
        std::abort();
    }
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if ((*found)[i] != qv::contains(text, keywords[i])) {
            std::fprintf(stderr, "keyword %zu of %zu: search says %d, findText says %d\n", i, keywords.size(),
                         int((*found)[i]), int(!(*found)[i]));
            std::abort();
        }
    }
    return 0;
}
