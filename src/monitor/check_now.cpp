#include "monitor/check_now.h"

#include <exception>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "monitor/status_texts.h"
#include "text/ascii.h"
#include "text/codepage.h"
#include "text/keyword_search.h"
#include "web/encoding_labels.h"

namespace qv {
namespace {

using Outcome = CheckNowReport::Outcome;

// The keywords of the cell, each once where it first stands, with what the page holds of each;
// nothing when `abort` turned true during the search.
std::optional<std::vector<KeywordFinding>> findKeywords(const std::string& keywordText,
                                                        const std::string& page,
                                                        const std::atomic<bool>& abort) {
    // Split and searched as a check does, so the empty keyword is found in any page that is not empty.
    const std::vector<std::string> keywords = split(keywordText, "|");
    const std::optional<std::vector<bool>> present = KeywordSearch(keywords).findIn(page, abort);
    if (!present) return std::nullopt;
    std::vector<KeywordFinding> findings;
    std::unordered_set<std::string_view> listed;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (!listed.insert(keywords[i]).second) continue;
        KeywordFinding finding{keywords[i], (*present)[i], {}};
        if (finding.found) {
            const std::size_t at = findText(page, finding.keyword);
            if (at != npos)
                finding.context = textAround(page, at, finding.keyword.size(), kCheckNowContextChars);
        }
        findings.push_back(std::move(finding));
    }
    return findings;
}

// The status text a check would write for this report.
std::string statusTextOf(const CheckNowReport& report) {
    const StatusTexts& texts = statusTexts();
    if (report.outcome == Outcome::cookieFault) return cookieFaultStatus(report.cookieFault);
    if (!report.searched) return texts.failurePrefix + report.statusLine;
    std::vector<std::string> keywords;
    std::vector<bool> present;
    for (const KeywordFinding& finding : report.keywords) {
        keywords.push_back(finding.keyword);
        present.push_back(finding.found);
    }
    const std::string found = foundKeywordList(keywords, present);
    return found.empty() ? texts.normal : texts.keywordsFound + found;
}

void checkUnguarded(CheckNowReport& report, const TaskTable& table, TaskId id,
                    const std::filesystem::path& appDir, const FetchFunction& fetch,
                    const std::atomic<bool>& abort) {
    const std::optional<TaskSnapshot> task = table.taskSnapshot(id);
    if (!task) {
        report.outcome = Outcome::taskGone;
        return;
    }
    report.row = task->row;
    report.url = task->url;
    report.keywordText = task->keywords;
    if (task->url.empty()) {
        report.outcome = Outcome::emptyAddress;
        return;
    }
    FetchRequest request;
    request.url = task->url;
    if (task->useCookie) {
        // Read as a check reads it.
        std::optional<CookieFile> cookie = readTaskCookieFile(table, *task, appDir);
        if (!cookie) {
            report.outcome = Outcome::taskGone;
            return;
        }
        if (cookie->fault != CookieFileFault::none) {
            report.outcome = Outcome::cookieFault;
            report.cookieFault = cookie->fault;
            report.statusText = statusTextOf(report);
            return;
        }
        request.cookieText = std::move(cookie->text);
        report.cookieSent = true;
    }

    const auto start = std::chrono::steady_clock::now();
    FetchResult result = fetch(request, abort);
    report.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (abort) {
        report.outcome = Outcome::aborted;
        return;
    }
    report.finalUrl = std::move(result.finalUrl);
    report.statusLine = std::move(result.status);
    report.responseHeaders = std::move(result.responseHeaders);
    report.charsetSource = result.charsetSource;
    report.charset = std::move(result.charset);
    report.charsetLabel = std::move(result.charsetLabel);
    report.bodyBytes = result.body.size();
    report.failure = std::move(result.failure);
    if (report.failure) report.failureText = failureText(*report.failure);

    report.searched = std::string_view(report.statusLine).starts_with("200 OK");
    if (report.searched) {
        std::optional<std::vector<KeywordFinding>> findings =
            findKeywords(task->keywords, result.text, abort);
        if (!findings) {
            report.outcome = Outcome::aborted;
            return;
        }
        report.keywords = std::move(*findings);
    }
    report.statusText = statusTextOf(report);
}

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = asciiUpper(c);
    return upper;
}

}  // namespace

CheckNowReport checkTaskNow(const TaskTable& table, TaskId id, const std::filesystem::path& appDir,
                            const FetchFunction& fetch, const std::atomic<bool>& abort) {
    CheckNowReport report;
    // Short of memory, say: the check failed in the program, as a check's status would say.
    const auto failedInside = [&report](std::string_view what) {
        report.outcome = Outcome::fetched;
        report.searched = false;
        report.keywords.clear();
        report.statusText = statusTexts().checkFailed;
        report.failureText = statusTexts().internalCause;
        if (!what.empty()) report.failureText += utf8ToGbk("：") + utf8ToGbk(what);
    };
    try {
        checkUnguarded(report, table, id, appDir, fetch, abort);
    } catch (const std::exception& error) {
        failedInside(error.what());
    } catch (...) {
        failedInside({});
    }
    return report;
}

const std::string& charsetSourceText(CharsetSource source) {
    static const struct {
        CharsetSource source;
        std::string text;
    } texts[] = {
        {CharsetSource::MetaTag, utf8ToGbk("网页的 meta 标签")},
        {CharsetSource::ContentType, utf8ToGbk("响应头 Content-Type")},
        {CharsetSource::ByteOrderMark, utf8ToGbk("字节顺序标记（BOM）")},
        {CharsetSource::JsonType, utf8ToGbk("JSON 类型")},
        {CharsetSource::Utf8Content, utf8ToGbk("内容是 UTF-8")},
        {CharsetSource::None, utf8ToGbk("未指定编码")},
    };
    for (const auto& entry : texts) {
        if (entry.source == source) return entry.text;
    }
    return texts[std::size(texts) - 1].text;
}

std::string charsetDecisionText(const CheckNowReport& report) {
    std::string text = report.charset.empty() ? utf8ToGbk("GBK，原样读取") : upperAscii(report.charset);
    text += utf8ToGbk("（依据：") + charsetSourceText(report.charsetSource);
    if (!report.charsetLabel.empty()) {
        text += " charset=" + report.charsetLabel;
        if (encodingForLabel(report.charsetLabel).empty()) text += utf8ToGbk("，无法识别");
    }
    return text + utf8ToGbk("）");
}

}  // namespace qv
