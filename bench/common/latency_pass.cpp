/*
 * Times one monitoring pass over many pages that each answer only after 100 ms, and compares it
 * with the shortest time the number of pages in flight allows. A DelayServer on 20 ports serves
 * the pages. Enabled tasks spread over those ports are checked by one CheckCycle with a silent
 * sound device. Every row must end with the normal status, or the run fails. The copy and cookie
 * folders are created first under a temporary app directory.
 */
#include "common/latency_pass.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <curl/curl.h>

#include "bench_report.h"
#include "common/delay_server.h"
#include "common/quiet_host.h"
#include "monitor/check_cycle.h"
#include "monitor/run_gate.h"
#include "monitor/sound_device.h"
#include "monitor/status_texts.h"
#include "support/temp_dir.h"
#include "tasks/task_table.h"
#include "text/codepage.h"

namespace qv::bench {

namespace {

constexpr auto kDelay = std::chrono::milliseconds(100);
constexpr int kPorts = 20;

}  // namespace

int runLatencyPass(const std::string& name, int tasks, int checks, double goal, double memoryGoalMegabytes) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    DelayServer server(kPorts, kDelay);
    const std::vector<std::string> bases = server.baseUrls();
    test::TempDir appDir;
    std::filesystem::create_directories(appDir.path() / tempCopyFolder());
    std::filesystem::create_directories(appDir.path() / keywordCopyFolder());
    std::filesystem::create_directories(appDir.path() / "cookie");

    TaskTable table;
    table.setUpTaskTable();
    const std::string keyword = utf8ToGbk("降价");
    for (int i = 0; i < tasks; ++i) {
        const int row = table.addTask();
        table.setCellChecked(row, kEnabled, true);
        // Tasks go round-robin over the base addresses: with 20 ports, tasks 0 and 20 share the
        // first port, and each task has its own path.
        table.setCellText(row, kUrl, bases[i % bases.size()] + "/item" + std::to_string(i) + ".html");
        table.setCellText(row, kKeywords, keyword);
    }
    // checks is the number of pages in flight, as the line printed below states.
    QuietHost host(checks);
    MonitorSeams seams = productionSeams(appDir.path());
    seams.sound = std::make_shared<SilentSoundDevice>();
    RunGate gate;
    CheckCycle cycle(table, host, seams, gate);
    const auto start = std::chrono::steady_clock::now();
    cycle.runPass();
    const double millis = millisSince(start);
    // The check starts at row 1. Any row whose status is not the normal text prints that status
    // and fails the run.
    for (int row = 1; row < table.rowCount(); ++row) {
        if (table.cellText(row, kStatus) != statusTexts().normal) {
            std::fprintf(stderr, "row %d: %s\n", row, gbkToUtf8(table.cellText(row, kStatus)).c_str());
            return 1;
        }
    }
    // Ideal time is the number of batches, rounded up, times the delay: 1000 tasks with 64 in
    // flight give (1063 / 64) = 16 batches, or 1600 ms.
    const double ideal =
        static_cast<double>((tasks + checks - 1) / checks) * static_cast<double>(kDelay.count());
    std::printf("%d pages, %d in flight: pass %.0f ms, ideal %.0f ms\n", tasks, checks, millis, ideal);
    // When there is a memory goal, the line is printed here so that peak resident memory sits
    // beside the ratio. Otherwise the plain ratio line is used.
    if (memoryGoalMegabytes > 0) {
        std::printf("%s: ratio %.2f (goal \u2264 %.2f), peak RSS %.1f MB (goal \u2264 %.0f)\n", name.c_str(),
                    millis / ideal, goal, peakResidentMegabytes(), memoryGoalMegabytes);
        std::fflush(stdout);
    } else {
        reportRatio(name, millis / ideal, goal, true);
    }
    curl_global_cleanup();
    return 0;
}

}  // namespace qv::bench
