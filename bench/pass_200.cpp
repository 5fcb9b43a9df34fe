// One pass of the check cycle over 200 local pages (half UTF-8, half GBK), page copies on, against
// a bare loop that fetches each page with a fresh libcurl handle and writes it to a file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "bench_report.h"
#include "common/news_pages.h"
#include "common/quiet_host.h"
#include "monitor/check_cycle.h"
#include "monitor/monitor_host.h"
#include "monitor/run_gate.h"
#include "monitor/sound_device.h"
#include "monitor/status_texts.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

namespace {

using qv::bench::median;

using Clock = std::chrono::steady_clock;

using qv::bench::QuietHost;

double cyclePass(const std::vector<std::string>& urls, const std::filesystem::path& appDir) {
    qv::TaskTable table;
    table.setUpTaskTable();
    const std::string keyword = qv::utf8ToGbk("关键词");
    for (const std::string& url : urls) {
        const int row = table.addTask();
        table.setCellChecked(row, qv::kEnabled, true);
        table.setCellText(row, qv::kUrl, url);
        table.setCellText(row, qv::kKeywords, keyword);
    }
    QuietHost host;
    qv::MonitorSeams seams = qv::productionSeams(appDir);
    seams.sound = std::make_shared<qv::SilentSoundDevice>();
    qv::RunGate gate;
    qv::CheckCycle cycle(table, host, seams, gate);
    const auto start = Clock::now();
    cycle.runPass();
    const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    for (int row = 1; row < table.rowCount(); ++row) {
        if (table.cellText(row, qv::kStatus).rfind(qv::statusTexts().failurePrefix, 0) == 0) {
            std::fprintf(stderr, "row %d failed: %s\n", row,
                         qv::gbkToUtf8(table.cellText(row, qv::kStatus)).c_str());
            std::exit(1);
        }
    }
    return millis;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

double barePass(const std::vector<std::string>& urls, const std::filesystem::path& dir) {
    const auto start = Clock::now();
    int index = 0;
    for (const std::string& url : urls) {
        std::string body;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK || body.empty()) {
            std::fprintf(stderr, "bare fetch of %s failed\n", url.c_str());
            std::exit(1);
        }
        std::ofstream(dir / ("page-" + std::to_string(++index) + ".txt"), std::ios::binary) << body;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::vector<std::string> urls = qv::bench::prepareNewsPages("pass200");
    if (urls.empty()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    qv::test::TempDir appDir;
    std::filesystem::create_directories(appDir.path() / qv::tempCopyFolder());
    std::filesystem::create_directories(appDir.path() / qv::keywordCopyFolder());
    std::filesystem::create_directories(appDir.path() / "cookie");
    qv::test::TempDir bareDir;

    cyclePass(urls, appDir.path());  // warm-up: page cache, nginx workers
    barePass(urls, bareDir.path());
    std::vector<double> cycle;
    std::vector<double> bare;
    for (int round = 0; round < 9; ++round) {
        cycle.push_back(cyclePass(urls, appDir.path()));
        bare.push_back(barePass(urls, bareDir.path()));
    }
    const double cycleMillis = median(cycle);
    const double bareMillis = median(bare);
    std::printf("check cycle pass: %.1f ms, bare libcurl loop: %.1f ms (median of 9)\n", cycleMillis,
                bareMillis);
    qv::bench::reportRatio("pass-200", cycleMillis / bareMillis, 1.25, true);
    curl_global_cleanup();
    return 0;
}
