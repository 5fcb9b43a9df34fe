#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/cookie_file.h"
#include "tasks/task_table.h"
#include "text/gbk_text.h"
#include "web/fetch.h"

// The steps of one check, each a value for the next: a task's snapshot is prepared into a request
// (or the cookie fault that stops it), the fetch's result is judged into an outcome, and only then
// is the outcome applied to the table (OutcomeApplier). A check on demand prepares and judges and
// never applies.
namespace qv {

// Characters of page text kept on either side of the first keyword of a hit.
inline constexpr std::size_t kHitContextChars = 20;

// What became of a check.
enum class Verdict {
    failed,  // no page to judge: the fetch failed, the answer was not "200 OK", or no request went out
    normal,  // the page was judged and raises nothing
    hit,     // the page raises an alert
};

// The outcome of one check, decided before anything is written. Texts are GBK.
struct CheckOutcome {
    Verdict verdict = Verdict::failed;
    std::string status;  // the status cell's text
    std::string cause;   // why it failed ("原因：…"), beside the status; empty for none
    std::string found;   // a hit: the keywords found, as the status lists them after its prefix
    TextAround context;  // a hit: the first keyword found with the text around it
    // The page text of an answer "200 OK", for the page copies; null for no page.
    std::shared_ptr<const std::string> page;
};

// A task ready for its request, or the fault that keeps the request from going out.
struct PreparedCheck {
    std::optional<FetchRequest> request;  // nothing when no request may go out
    CookieFileFault cookieFault = CookieFileFault::none;
    bool cookieSent = false;
};

// A task a pass checks: enabled, with an address and keywords.
bool readyForCheck(const TaskSnapshot& task);

// The request for `task` with its cookie file read where the task stands now (under the table's
// lock, so a delete cannot hand it another task's file); nothing once the task is gone.
std::optional<PreparedCheck> prepareCheck(const TaskTable& table, const TaskSnapshot& task,
                                          const std::filesystem::path& appDir);

// The outcome of a check that sent no request because of its cookie file.
CheckOutcome cookieFaultOutcome(CookieFileFault fault);
// The outcome of a check that failed in the program itself (short of memory, say).
CheckOutcome internalFailureOutcome(std::string_view what);

// What the judge read of the page: the cell's keywords and which of them it holds.
struct PageFindings {
    bool searched = false;              // the keywords are looked for only in a "200 OK" page
    std::vector<std::string> keywords;  // the cell split at "|", as a check splits it
    std::vector<bool> present;          // for each keyword, in the cell's order
};

struct Judgement {
    CheckOutcome outcome;
    PageFindings findings;
};

// The outcome of a fetch for `task`; the page text is taken from `result`. Nothing when `abort`
// turned true during the search (the run stopped, or a check on demand was abandoned).
std::optional<Judgement> judgeFetch(const TaskSnapshot& task, FetchResult&& result,
                                    const std::atomic<bool>& abort);

}  // namespace qv
