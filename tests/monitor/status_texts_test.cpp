#include "monitor/status_texts.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qv {
namespace {

std::string gbk(std::string_view utf8) { return utf8ToGbk(utf8); }

TEST(ElapsedTextTest, HasNoHoursUnit) {
    struct Case {
        const char* name;
        std::int64_t seconds;
        std::string want;
    };
    const Case cases[] = {
        {"zero", 0, gbk("运行时长：0秒")},
        {"below a minute", 59, gbk("运行时长：59秒")},
        {"a minute", 60, gbk("运行时长：1分钟")},
        {"minutes are cut", 119, gbk("运行时长：1分钟")},
        {"no hours", 75 * 60 + 30, gbk("运行时长：75分钟")},
        {"days in minutes", 2 * 86400, gbk("运行时长：2880分钟")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(elapsedText(c.seconds), c.want);
    }
}

}  // namespace
}  // namespace qv
