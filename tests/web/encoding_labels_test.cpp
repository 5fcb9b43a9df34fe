#include "web/encoding_labels.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "text/ascii.h"

namespace qv {
namespace {

// The lookup halves the table: one label out of order, or twice in it, hides labels from it.
TEST(EncodingLabelTable, IsSortedByLabelWithoutDuplicates) {
    const auto table = encodingLabelTable();
    ASSERT_FALSE(table.empty());
    for (std::size_t i = 1; i < table.size(); ++i) {
        EXPECT_LT(table[i - 1].label, table[i].label) << "entry " << i;
    }
}

// Each label as the lookup compares it (small letters, no white space around it), found as it
// stands and as a page may write it.
TEST(EncodingLabelTable, EveryLabelIsFoundAsWritten) {
    for (const EncodingLabel& entry : encodingLabelTable()) {
        SCOPED_TRACE(std::string(entry.label));
        EXPECT_FALSE(entry.encoding.empty());
        EXPECT_EQ(trimAsciiWhitespace(entry.label), entry.label);
        std::string upper;
        for (char c : entry.label) {
            EXPECT_FALSE(isAsciiUpper(c));
            upper += asciiUpper(c);
        }
        EXPECT_EQ(encodingForLabel(entry.label), entry.encoding);
        EXPECT_EQ(encodingForLabel(" \t" + upper + "\r\n"), entry.encoding);
    }
}

}  // namespace
}  // namespace qv
