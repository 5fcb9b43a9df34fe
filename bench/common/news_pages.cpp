#include "common/news_pages.h"

#include "support/nginx_server.h"
#include "text/codepage.h"

namespace qv::bench {
namespace {

// About 40 KB of news-like text; every tenth page holds the keyword.
std::string pageBody(int index, bool gbk) {
    std::string text;
    const std::string line =
        "<p>今日新闻：市场行情平稳，天气晴朗，交通顺畅。Market news, weather and traffic.</p>\n";
    while (text.size() < 40000) text += line;
    if (index % 10 == 0) text += "<p>关键词出现</p>\n";
    const std::string head = std::string("<html><head><meta charset=\"") + (gbk ? "gbk" : "utf-8") +
                             "\"><title>页面 " + std::to_string(index) + "</title></head><body>\n";
    const std::string page = head + text + "</body></html>\n";
    return gbk ? utf8ToGbk(page) : page;
}

}  // namespace

std::vector<std::string> prepareNewsPages(const std::string& folder) {
    auto& nginx = test::NginxServer::instance();
    std::vector<std::string> urls;
    if (!nginx.started()) return urls;
    for (int i = 0; i < 200; ++i) {
        const std::string name = folder + "/page" + std::to_string(i) + ".html";
        nginx.putFile(name, pageBody(i, i % 2 == 1));
        urls.push_back(nginx.baseUrl() + "/" + name);
    }
    return urls;
}

}  // namespace qv::bench
