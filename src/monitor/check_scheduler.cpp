#include "monitor/check_scheduler.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "text/ascii.h"
#include "web/http_url.h"

namespace qv {

namespace {

// The checks of one pass still to start, taken in table order, skipping those whose host is busy.
class CheckQueue {
public:
    CheckQueue(const std::vector<std::string>& hostKeys, const std::atomic<bool>& stopped)
        : m_keys(hostKeys), m_taken(hostKeys.size(), false), m_stopped(stopped) {}

    // The next check that may start, waiting while every remaining one is held back by its host;
    // nothing when none is left or the run has stopped.
    std::optional<std::size_t> take() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_stopped.load(std::memory_order_acquire)) return std::nullopt;
            while (m_first < m_keys.size() && m_taken[m_first]) ++m_first;
            if (m_first == m_keys.size()) return std::nullopt;
            for (std::size_t i = m_first; i < m_keys.size(); ++i) {
                if (m_taken[i]) continue;
                const std::string& key = m_keys[i];
                if (!key.empty()) {
                    int& busy = m_busy[key];
                    if (busy >= kChecksPerHost) continue;
                    ++busy;
                }
                m_taken[i] = true;
                return i;
            }
            // A finished check wakes this; the limit only lets Stop be seen without one.
            m_freed.wait_for(lock, std::chrono::milliseconds(50));
        }
    }

    void done(std::size_t index) {
        if (m_keys[index].empty()) return;
        {
            std::lock_guard lock(m_mutex);
            --m_busy[m_keys[index]];
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    const std::vector<std::string>& m_keys;
    std::vector<bool> m_taken;
    std::size_t m_first = 0;
    std::map<std::string, int> m_busy;
    const std::atomic<bool>& m_stopped;
};

}  // namespace

int clampConcurrentChecks(long long checks) {
    return static_cast<int>(std::clamp<long long>(checks, 1, kMaxConcurrentChecks));
}

int parseConcurrentChecks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isAsciiBlank(text[i])) ++i;
    if (i == text.size() || !isAsciiDigit(text[i])) return kDefaultConcurrentChecks;
    long long value = 0;
    for (; i < text.size() && isAsciiDigit(text[i]) && value <= kMaxConcurrentChecks; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return clampConcurrentChecks(value);
}

std::string hostPortKey(std::string_view address) {
    const std::optional<UrlParts> parts = crackHttpUrl(address);
    if (!parts) return {};
    std::string key;
    key.reserve(parts->host.size() + 6);
    for (const char c : parts->host) key += asciiLower(c);
    return key + ":" + std::to_string(parts->port);
}

void runChecks(const std::vector<std::string>& hostKeys, int limit, const std::atomic<bool>& stopped,
               const std::function<void(std::size_t index)>& check) {
    if (limit <= 1 || hostKeys.size() <= 1) {
        for (std::size_t i = 0; i < hostKeys.size() && !stopped.load(std::memory_order_acquire); ++i) {
            check(i);
        }
        return;
    }
    CheckQueue queue(hostKeys, stopped);
    auto work = [&] {
        while (const std::optional<std::size_t> index = queue.take()) {
            check(*index);
            queue.done(*index);
        }
    };
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(limit), hostKeys.size());
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads there are share the pass
        }
    }
    if (threads.empty()) work();
    for (std::thread& thread : threads) thread.join();
}

}  // namespace qv
