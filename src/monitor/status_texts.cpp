#include "monitor/status_texts.h"

#include "text/codepage.h"

namespace qv {
namespace {

StatusTexts buildStatusTexts() {
    auto g = [](const char* utf8) { return utf8ToGbk(utf8); };
    StatusTexts t;
    t.normal = g("正常");
    t.failurePrefix = g("异常：");
    t.noCookieFile = g("异常：无cookie文件");
    t.cookieNotRegularFile = g("异常：cookie文件不是普通文件");
    t.cookieTooLarge = g("异常：cookie文件超过64KB");
    t.cookieMoreThanOneLine = g("异常：cookie文件只能有一行");
    t.cookieUnreadable = g("异常：cookie文件无法读取");
    t.keywordsFound = g("出现关键词：");
    t.checkFailed = g("异常：检测出错");
    t.internalCause = g("原因：程序内部错误");
    t.hitRecordFailed = g("命中记录未写入：");
    t.elapsedPrefix = g("运行时长：");
    t.lastCheckPrefix = g("最近检测：");
    t.minutesUnit = g("分钟");
    t.secondsUnit = g("秒");
    t.none = g("无");
    t.checking = g("检测中");
    return t;
}

}  // namespace

const StatusTexts& statusTexts() {
    static const StatusTexts instance = buildStatusTexts();
    return instance;
}

std::string elapsedText(std::int64_t seconds) {
    const StatusTexts& t = statusTexts();
    const std::int64_t minutes = seconds / 60;  // towards zero
    if (minutes != 0) {
        return t.elapsedPrefix + std::to_string(minutes) + t.minutesUnit;
    }
    return t.elapsedPrefix + std::to_string(seconds) + t.secondsUnit;
}

std::string lastCheckText(const CivilTime& time) {
    return statusTexts().lastCheckPrefix + dateTimeText(time);
}

std::string passProgressText(int done, int total) {
    return statusTexts().checking + " " + std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace qv
