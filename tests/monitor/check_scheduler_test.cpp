#include "monitor/check_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST(CheckScheduler, TheSettingsTextGivesOneToSixtyFourChecks) {
    struct Case {
        const char* name;
        const char* text;
        int want;
    };
    const Case cases[] = {
        {"empty: the default", "", 8},
        {"letters: the default", "abc", 8},
        {"a number", "16", 16},
        {"one", "1", 1},
        {"zero counts as one", "0", 1},
        {"above the top", "65", 64},
        {"far above", "99999999999999999999", 64},
        {"leading blanks, trailing letters", "  12x", 12},
        {"a sign is no digit", "-3", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseConcurrentChecks(c.text), c.want);
    }
}

TEST(CheckScheduler, HostKeyIsHostAndPort) {
    EXPECT_EQ(hostPortKey("http://Example.COM/a"), "example.com:80");
    EXPECT_EQ(hostPortKey("https://example.com/a"), "example.com:443");
    EXPECT_EQ(hostPortKey("http://example.com:8080/"), "example.com:8080");
    EXPECT_EQ(hostPortKey("ftp://example.com/"), "");
}

// Checks that take a moment each: how many ran at once, over all and per key, and which started.
struct Watch {
    std::mutex mutex;
    std::map<std::string, int> busy, mostBusy;
    int inFlight = 0, mostInFlight = 0;
    std::vector<std::size_t> started;
};

TEST(CheckScheduler, AtMostTheLimitInFlightAndFourPerHost) {
    std::vector<std::string> keys;
    for (int i = 0; i < 10; ++i) keys.push_back("a:80");
    for (int i = 0; i < 6; ++i) keys.push_back("b:80");
    for (int i = 0; i < 6; ++i) keys.push_back("");
    for (const int limit : {1, 3, 12}) {
        SCOPED_TRACE(limit);
        Watch watch;
        const std::atomic<bool> stopped{false};
        const std::thread::id caller = std::this_thread::get_id();
        bool onCaller = true;
        runChecks(keys, limit, stopped, [&](std::size_t i) {
            {
                std::lock_guard lock(watch.mutex);
                onCaller = onCaller && std::this_thread::get_id() == caller;
                watch.started.push_back(i);
                watch.mostInFlight = std::max(watch.mostInFlight, ++watch.inFlight);
                if (!keys[i].empty()) {
                    watch.mostBusy[keys[i]] = std::max(watch.mostBusy[keys[i]], ++watch.busy[keys[i]]);
                }
            }
            std::this_thread::sleep_for(5ms);  // the work of a check, not a synchronisation
            std::lock_guard lock(watch.mutex);
            --watch.inFlight;
            if (!keys[i].empty()) --watch.busy[keys[i]];
        });
        ASSERT_EQ(watch.started.size(), keys.size());
        EXPECT_LE(watch.mostInFlight, limit);
        EXPECT_LE(watch.mostBusy["a:80"], kChecksPerHost);
        EXPECT_LE(watch.mostBusy["b:80"], kChecksPerHost);
        EXPECT_EQ(onCaller, limit == 1);
    }
}

// Which checks are in flight, seen from inside them, while each one waits to be let go: the order
// in which checks record themselves is the threads' business, the set in flight is the scheduler's.
TEST(CheckScheduler, ChecksOfOneHostStartInTableOrder) {
    const std::vector<std::string> keys(10, "a:80");
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::size_t> inFlight, released;
    const std::atomic<bool> stopped{false};
    std::thread pass([&] {
        runChecks(keys, 8, stopped, [&](std::size_t i) {
            std::unique_lock lock(mutex);
            inFlight.insert(i);
            changed.notify_all();
            changed.wait(lock, [&] { return released.contains(i); });
            inFlight.erase(i);
            changed.notify_all();
        });
    });
    // Let the newest check go each time: the one that takes its place is the first not yet started.
    std::set<std::size_t> want{0, 1, 2, 3};
    for (std::size_t next = 4;; ++next) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inFlight == want; }))
            << "in flight: " << inFlight.size() << " checks, want " << want.size();
        if (want.empty()) break;
        const std::size_t newest = *want.rbegin();
        released.insert(newest);
        want.erase(newest);
        if (next < keys.size()) want.insert(next);
        changed.notify_all();
    }
    pass.join();
}

TEST(CheckScheduler, NoCheckStartsOnceStopped) {
    const std::vector<std::string> keys(50, "a:80");
    std::atomic<bool> stopped{false};
    std::atomic<int> ran{0};
    runChecks(keys, 8, stopped, [&](std::size_t) {
        if (++ran == 6) stopped = true;
    });
    // The checks already taken when the flag turned may still run: at most one per worker.
    EXPECT_LE(ran.load(), 6 + 8);
}

}  // namespace
}  // namespace qv
