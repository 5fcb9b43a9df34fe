#include "monitor/failure_streaks.h"

#include <unordered_set>

namespace qv {

std::optional<TaskAlert::Kind> FailureStreaks::record(TaskId id, std::string_view url,
                                                      std::string_view keywords, bool failed) {
    std::lock_guard lock(m_mutex);
    Streak& streak = m_streaks[id];
    if (streak.url != url || streak.keywords != keywords) {
        // An edited task is another watch: what the old address did says nothing of the new one.
        streak = Streak{std::string(url), std::string(keywords)};
    }
    if (!failed) {
        streak.failures = 0;
        if (!streak.alerted) return std::nullopt;
        streak.alerted = false;
        return TaskAlert::Kind::recovered;
    }
    ++streak.failures;
    if (streak.alerted || streak.failures < kFailuresBeforeAlert) return std::nullopt;
    streak.alerted = true;
    return TaskAlert::Kind::failing;
}

void FailureStreaks::keepOnly(const std::vector<TaskId>& ids) {
    const std::unordered_set<TaskId> kept(ids.begin(), ids.end());
    std::lock_guard lock(m_mutex);
    std::erase_if(m_streaks, [&](const auto& entry) { return !kept.contains(entry.first); });
}

}  // namespace qv
