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
    t.widthsKey = "widths";
    t.taskSectionPrefix = g("监控-");
    t.enabledKey = g("启用");
    t.urlKey = g("链接");
    t.keywordsKey = g("关键词");
    t.cookieKey = "cookie";
    t.err700 = g("700 当前系统不支持WinHttp服务!");
    t.err701 = g("701 解析URL地址失败!");
    t.err702 = g("702 创建WinHttp会话失败!");
    t.err703 = g("703 创建WinHttp连接失败!");
    t.err704 = g("704 创建WinHttp请求失败!");
    t.err705 = g("705 设置超时时间失败!");
    t.err707 = g("707 设置代理凭证失败!");
    t.err708 = g("708 禁止自动设置Cookies失败!");
    t.err709 = g("709 重定向设置失败!");
    t.err710 = g("710 设置协议头失败!");
    t.err711 = g("711 发送请求失败!");
    t.err712 = g("712 服务器未响应!");
    t.err713 = g("713 读取数据失败!");
    return t;
}

}  // namespace

const Texts& texts() {
    static const Texts instance = buildTexts();
    return instance;
}

}  // namespace qv
