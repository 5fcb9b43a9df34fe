#include "web/http_texts.h"

#include "text/codepage.h"

namespace qv {

const HttpTexts& httpTexts() {
    static const HttpTexts texts{
        .err700 = utf8ToGbk("700 当前系统不支持WinHttp服务!"),
        .err701 = utf8ToGbk("701 解析URL地址失败!"),
        .err702 = utf8ToGbk("702 创建WinHttp会话失败!"),
        .err703 = utf8ToGbk("703 创建WinHttp连接失败!"),
        .err704 = utf8ToGbk("704 创建WinHttp请求失败!"),
        .err705 = utf8ToGbk("705 设置超时时间失败!"),
        .err707 = utf8ToGbk("707 设置代理凭证失败!"),
        .err708 = utf8ToGbk("708 禁止自动设置Cookies失败!"),
        .err709 = utf8ToGbk("709 重定向设置失败!"),
        .err710 = utf8ToGbk("710 设置协议头失败!"),
        .err711 = utf8ToGbk("711 发送请求失败!"),
        .err712 = utf8ToGbk("712 服务器未响应!"),
        .err713 = utf8ToGbk("713 读取数据失败!"),
    };
    return texts;
}

}  // namespace qv
