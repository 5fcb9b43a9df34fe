#include "text/texts.h"

#include "text/codepage.h"

namespace qv {
namespace {

Texts buildTexts() {
    auto g = [](const char* utf8) { return utf8ToGbk(utf8); };
    Texts t;
    t.initial = g("初始");
    t.normal = g("正常");
    t.failurePrefix = g("异常：");
    t.noCookieFile = g("异常：无cookie文件");
    t.keywordsFound = g("出现关键词：");
    t.lastCheckPrefix = g("最近检测：");
    t.elapsedPrefix = g("运行时长：");
    t.minutesUnit = g("分钟");
    t.secondsUnit = g("秒");
    t.none = g("无");
    t.yes = g("真");
    t.no = g("假");
    t.setSection = "set";
    t.sleepKey = "sleep";
    t.musicKey = "music";
    t.saveKey = "save";
    t.taskSectionPrefix = g("监控-");
    t.enabledKey = g("启用");
    t.urlKey = g("链接");
    t.keywordsKey = g("关键词");
    t.cookieKey = "cookie";
    return t;
}

}  // namespace

const Texts& texts() {
    static const Texts instance = buildTexts();
    return instance;
}

}  // namespace qv
