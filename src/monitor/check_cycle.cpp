#include "monitor/check_cycle.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "monitor/alert_sound.h"
#include "monitor/monitor_host.h"
#include "monitor/run_gate.h"
#include "monitor/sound_device.h"
#include "tasks/task_table.h"
#include "text/gbk_text.h"
#include "text/keyword_search.h"
#include "text/texts.h"

namespace qv {

namespace {

constexpr int kElapsedPart = 0;
constexpr int kLastCheckPart = 1;

std::filesystem::path cookieFilePath(const std::filesystem::path& appDir, int row) {
    return appDir / "cookie" / (std::to_string(row) + ".txt");
}

// The whole file up to its first zero byte, line breaks and all; empty when it cannot be read (a
// folder of that name, say). Read through stdio, which reports such a failure as a short read.
std::string readCookieText(const std::filesystem::path& path) {
    std::string text;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return text;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, got);
    }
    if (std::ferror(file.get())) {
        text.clear();
    }
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos) {
        text.resize(zero);
    }
    return text;
}

// Keywords in the order of the cell, joined by "|", each once where it first stands; nothing when
// the run stopped during the search. An empty keyword is found in any page that is not empty, which
// adds nothing while the list is empty and a bare "|" afterwards.
std::optional<std::string> foundKeywords(const std::string& keywordText, const std::string& page,
                                         const std::atomic<bool>& abort) {
    const std::vector<std::string> keywords = split(keywordText, "|");
    const std::optional<std::vector<bool>> present = KeywordSearch(keywords).findIn(page, abort);
    if (!present) {
        return std::nullopt;
    }
    std::string found;
    // Lists run to thousands of keywords, so repeats are spotted by hash rather than by a scan.
    std::unordered_set<std::string_view> reported;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (!(*present)[i] || !reported.insert(keywords[i]).second) {
            continue;
        }
        if (!found.empty()) {
            found += '|';
        }
        found += keywords[i];
    }
    return found;
}

}  // namespace

std::string elapsedText(std::int64_t seconds) {
    const Texts& t = texts();
    const std::int64_t minutes = seconds / 60;  // towards zero
    if (minutes != 0) {
        return t.elapsedPrefix + std::to_string(minutes) + t.minutesUnit;
    }
    return t.elapsedPrefix + std::to_string(seconds) + t.secondsUnit;
}

CheckCycle::CheckCycle(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate)
    : m_table(table), m_host(host), m_seams(seams), m_gate(gate), m_startSeconds(seams.clock->seconds()) {}

void CheckCycle::run() {
    while (!m_gate.stopped()) {
        runPass();
        pause();
    }
}

void CheckCycle::runPass() {
    // Rows added during the pass wait for the next one.
    const int rows = m_table.rowCount();
    for (int row = 1; row < rows && !m_gate.stopped(); ++row) {
        checkTask(row);
    }
    if (m_gate.stopped()) {
        return;
    }
    const std::string text = texts().lastCheckPrefix + dateTimeText(m_seams.clock->localTime());
    m_gate.apply([&] { m_host.setStatusBarText(kLastCheckPart, text); });
}

void CheckCycle::pause() {
    // A text that is no positive number means no pause, and the elapsed time stays as it was.
    const long long seconds = parseInterval(m_host.intervalText());
    for (long long i = 0; i < seconds; ++i) {
        if (!m_seams.waitOneSecond(m_gate)) {
            return;
        }
        const std::string text = elapsedText(m_seams.clock->seconds() - m_startSeconds);
        if (!m_gate.apply([&] { m_host.setStatusBarText(kElapsedPart, text); })) {
            return;
        }
    }
}

void CheckCycle::checkTask(int row) {
    if (!m_table.cellChecked(row, kEnabled) || m_table.cellText(row, kUrl).empty()) {
        return;
    }
    const std::string keywordText = m_table.cellText(row, kKeywords);
    if (keywordText.empty()) {
        return;
    }
    FetchRequest request;
    if (m_table.cellChecked(row, kUseCookie)) {
        const std::filesystem::path cookieFile = cookieFilePath(m_seams.appDir, row);
        std::error_code error;
        if (!std::filesystem::exists(cookieFile, error)) {
            writeStatus(row, texts().noCookieFile);
            return;
        }
        request.cookieText = readCookieText(cookieFile);
    }
    // The address is read again right before the request, so an edit made meanwhile counts.
    request.url = m_table.cellText(row, kUrl);
    const FetchResult result = m_seams.fetch(request, m_gate.abortFlag());
    if (m_gate.stopped()) {
        return;
    }

    if (!std::string_view(result.status).starts_with("200 OK")) {
        writeStatus(row, texts().failurePrefix + result.status);
        return;
    }
    writeStatus(row, texts().normal);
    saveCopy(tempCopyFolder(), request.url, row, result.text);

    const std::optional<std::string> found = foundKeywords(keywordText, result.text, m_gate.abortFlag());
    if (!found || found->empty()) {
        return;
    }
    const std::string status = texts().keywordsFound + *found;
    // The three writes of a hit go in whole, so a Stop cannot leave a task unticked without its
    // status.
    m_gate.apply([&] {
        m_table.setCellChecked(row, kEnabled, false);
        m_table.setCellText(row, kStatus, status);
        m_table.setCellTextColour(row, kStatus, kRed);
    });
    if (m_host.soundEnabled()) {
        m_gate.apply([&] { playAlertSound(m_seams.appDir, *m_seams.sound); });
    }
    if (m_host.saveEnabled()) {
        saveCopy(keywordCopyFolder(), request.url, row, result.text);
    }
}

void CheckCycle::writeStatus(int row, const std::string& text) {
    m_gate.apply([&] { m_table.setCellText(row, kStatus, text); });
}

void CheckCycle::saveCopy(const std::filesystem::path& folder, const std::string& address, int row,
                          const std::string& text) {
    const std::optional<StagedPageCopy> copy = m_seams.copies->stage(folder, address, row, text);
    if (!copy) {
        return;
    }
    if (!m_gate.apply([&] { m_seams.copies->commit(*copy); })) {
        m_seams.copies->discard(*copy);
    }
}

void runCheckCycle(TaskTable& table, MonitorHost& host, const MonitorSeams& seams, RunGate& gate) {
    CheckCycle(table, host, seams, gate).run();
}

}  // namespace qv
