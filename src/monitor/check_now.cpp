#include "monitor/check_now.h"

#include <exception>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "monitor/check_steps.h"
#include "monitor/status_texts.h"
#include "text/ascii.h"
#include "text/codepage.h"
#include "web/encoding_labels.h"

namespace qv {
namespace {

using Outcome = CheckNowReport::Outcome;

// Each keyword of the cell once, where it first stands, with what the page holds of it.
std::vector<KeywordFinding> keywordFindings(const PageFindings& findings, const std::string& page) {
    std::vector<KeywordFinding> listed;
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < findings.keywords.size(); ++i) {
        const std::string& keyword = findings.keywords[i];
        if (!seen.insert(keyword).second) continue;
        KeywordFinding finding{keyword, findings.present[i], {}};
        if (finding.found) {
            const std::size_t at = findText(page, keyword);
            if (at != npos) finding.context = textAround(page, at, keyword.size(), kCheckNowContextChars);
        }
        listed.push_back(std::move(finding));
    }
    return listed;
}

void checkUnguarded(CheckNowReport& report, const TaskTable& table, TaskId id,
                    const std::filesystem::path& appDir, const FetchFunction& fetch,
                    const std::atomic<bool>& abort) {
    const std::optional<TaskSnapshot> task = table.taskSnapshot(id);
    if (!task) {
        report.outcome = Outcome::taskGone;
        return;
    }
    report.serial = task->serial;
    report.url = task->url;
    report.keywordText = task->keywords;
    if (task->url.empty()) {
        report.outcome = Outcome::emptyAddress;
        return;
    }
    // Prepared and judged as a check is, and never applied: the table stays as it is.
    std::optional<PreparedCheck> prepared = prepareCheck(table, *task, appDir);
    if (!prepared) {
        report.outcome = Outcome::taskGone;
        return;
    }
    if (!prepared->request) {
        report.outcome = Outcome::cookieFault;
        report.cookieFault = prepared->cookieFault;
        report.statusText = cookieFaultOutcome(prepared->cookieFault).status;
        return;
    }
    report.cookieSent = prepared->cookieSent;

    const auto start = std::chrono::steady_clock::now();
    FetchResult result = fetch(*prepared->request, abort);
    report.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (abort) {
        report.outcome = Outcome::aborted;
        return;
    }
    report.finalUrl = result.finalUrl;
    report.statusLine = result.status;
    report.responseHeaders = result.responseHeaders;
    report.charsetSource = result.charsetSource;
    report.charset = result.charset;
    report.charsetLabel = result.charsetLabel;
    report.bodyBytes = result.body.size();
    report.failure = result.failure;
    if (report.failure) report.failureText = failureText(*report.failure);

    std::optional<Judgement> judgement = judgeFetch(*task, std::move(result), abort);
    if (!judgement) {
        report.outcome = Outcome::aborted;
        return;
    }
    report.searched = judgement->findings.searched;
    if (report.searched) report.keywords = keywordFindings(judgement->findings, *judgement->outcome.page);
    report.statusText = std::move(judgement->outcome.status);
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
