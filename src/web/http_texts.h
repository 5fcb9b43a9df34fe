#pragma once

#include <string>

// The failure texts of the HTTP engine, one for each step that can fail, held once as GBK bytes.
// A fetch puts one of them in its status when a step fails before a response is read.
namespace qv {

struct HttpTexts {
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

// Built once, on first use, from the UTF-8 literals in http_texts.cpp.
const HttpTexts& httpTexts();

}  // namespace qv
