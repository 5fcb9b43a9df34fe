#include "monitor/check_steps.h"

#include <utility>

#include "monitor/status_texts.h"
#include "text/codepage.h"
#include "text/keyword_search.h"

namespace qv {

bool readyForCheck(const TaskSnapshot& task) {
    return task.enabled && !task.url.empty() && !task.keywords.empty();
}

std::optional<PreparedCheck> prepareCheck(const TaskTable& table, const TaskSnapshot& task,
                                          const std::filesystem::path& appDir) {
    PreparedCheck prepared;
    FetchRequest request;
    request.url = task.url;
    if (task.useCookie) {
        std::optional<CookieFile> cookie = readTaskCookieFile(table, task, appDir);
        if (!cookie) return std::nullopt;
        if (cookie->fault != CookieFileFault::none) {
            prepared.cookieFault = cookie->fault;
            return prepared;
        }
        request.cookieText = std::move(cookie->text);
        prepared.cookieSent = true;
    }
    prepared.request = std::move(request);
    return prepared;
}

CheckOutcome cookieFaultOutcome(CookieFileFault fault) {
    CheckOutcome outcome;
    outcome.status = cookieFaultStatus(fault);
    return outcome;
}

CheckOutcome internalFailureOutcome(std::string_view what) {
    CheckOutcome outcome;
    outcome.status = statusTexts().checkFailed;
    outcome.cause = statusTexts().internalCause;
    if (!what.empty()) outcome.cause += utf8ToGbk("：") + utf8ToGbk(what);
    return outcome;
}

std::optional<Judgement> judgeFetch(const TaskSnapshot& task, FetchResult&& result,
                                    const std::atomic<bool>& abort) {
    const StatusTexts& texts = statusTexts();
    Judgement judgement;
    CheckOutcome& outcome = judgement.outcome;
    if (!result.pageOk) {
        outcome.status = texts.failurePrefix + result.status;
        if (result.failure) outcome.cause = failureText(*result.failure);
        return judgement;
    }
    const auto page = std::make_shared<const std::string>(std::move(result.text));
    outcome.page = page;
    PageFindings& findings = judgement.findings;
    findings.searched = true;
    findings.keywords = split(task.keywords, "|");
    std::optional<std::vector<bool>> present = KeywordSearch(findings.keywords).findIn(*page, abort);
    if (!present) return std::nullopt;
    findings.present = std::move(*present);
    outcome.found = foundKeywordList(findings.keywords, findings.present);
    if (outcome.found.empty()) {
        outcome.verdict = Verdict::normal;
        outcome.status = texts.normal;
        return judgement;
    }
    outcome.verdict = Verdict::hit;
    outcome.status = texts.keywordsFound + outcome.found;
    const std::string first = outcome.found.substr(0, findText(outcome.found, "|"));
    if (const std::size_t at = findText(*page, first); at != npos) {
        outcome.context = textAround(*page, at, first.size(), kHitContextChars);
    }
    return judgement;
}

}  // namespace qv
