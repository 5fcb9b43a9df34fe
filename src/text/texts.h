#pragma once

#include <string>

// The texts that the core writes into cells, the status bar and the settings file, each held
// once as GBK bytes. The Qt side keeps its captions and menu texts in the app folder.
namespace qv {

struct Texts {
    // Status cell vocabulary.
    std::string initial;        // 初始
    std::string normal;         // 正常
    std::string failurePrefix;  // 异常：
    std::string noCookieFile;   // 异常：无cookie文件
    std::string keywordsFound;  // 出现关键词：
    // Status bar.
    std::string lastCheckPrefix;  // 最近检测：
    std::string elapsedPrefix;    // 运行时长：
    std::string minutesUnit;      // 分钟
    std::string secondsUnit;      // 秒
    std::string none;             // 无
    // Truth texts.
    std::string yes;  // 真
    std::string no;   // 假
    // Settings file: sections and keys.
    std::string setSection;         // set
    std::string sleepKey;           // sleep
    std::string musicKey;           // music
    std::string saveKey;            // save
    std::string widthsKey;          // widths
    std::string taskSectionPrefix;  // 监控-
    std::string enabledKey;         // 启用
    std::string urlKey;             // 链接
    std::string keywordsKey;        // 关键词
    std::string cookieKey;          // cookie
    // Failure texts of the HTTP engine.
    std::string err700;  // 700 当前系统不支持WinHttp服务!
    std::string err701;  // 701 解析URL地址失败!
    std::string err702;  // 702 创建WinHttp会话失败!
    std::string err703;  // 703 创建WinHttp连接失败!
    std::string err704;  // 704 创建WinHttp请求失败!
    std::string err705;  // 705 设置超时时间失败!
    std::string err707;  // 707 设置代理凭证失败!
    std::string err708;  // 708 禁止自动设置Cookies失败!
    std::string err709;  // 709 重定向设置失败!
    std::string err710;  // 710 设置协议头失败!
    std::string err711;  // 711 发送请求失败!
    std::string err712;  // 712 服务器未响应!
    std::string err713;  // 713 读取数据失败!
};

// Built once, on first use, from the UTF-8 literals in texts.cpp.
const Texts& texts();

}  // namespace qv
