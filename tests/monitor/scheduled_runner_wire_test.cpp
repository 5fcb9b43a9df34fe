#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "monitor/check_cycle.h"
#include "monitor/check_scheduler.h"
#include "monitor/run_gate.h"
#include "monitor/scheduled_runner.h"

// The host gap as the server sees it: real fetches over loopback on the real clock.
namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A loopback HTTP server that notes when each request arrived, by its path, and answers 200 at
// once. One thread; each answer closes its connection.
class ArrivalServer {
public:
    ArrivalServer() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listen, 64) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(m_stop) != 0) {
            ADD_FAILURE() << "arrival server: cannot listen";
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ArrivalServer() {
        if (m_thread.joinable()) {
            [[maybe_unused]] const auto written = write(m_stop[1], "x", 1);
            m_thread.join();
        }
        close(m_listen);
        close(m_stop[0]);
        close(m_stop[1]);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::pair<Clock::time_point, std::string>> arrivals() const {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    void serve() {
        for (;;) {
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = read(fd, buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const std::size_t start = request.find(' ') + 1;
            {
                std::lock_guard lock(m_mutex);
                m_arrivals.emplace_back(Clock::now(),
                                        request.substr(start, request.find(' ', start) - start));
            }
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            [[maybe_unused]] const auto sent = write(fd, answer.data(), answer.size());
            close(fd);
        }
    }

    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, std::string>> m_arrivals;
    std::thread m_thread;
};

TEST(ScheduledRunnerWire, TheHostGapHoldsOnTheWireForItsHostOnly) {
    ArrivalServer gov;
    ArrivalServer other;
    std::map<TaskId, std::string> urls = {
        {1, gov.url("/a1")}, {2, gov.url("/a2")}, {3, gov.url("/a3")}, {4, other.url("/b")}};
    std::vector<ScheduledTask> tasks;
    for (const auto& [id, url] : urls) {
        ScheduledTask task;
        task.id = id;
        task.ready = true;
        task.hostKey = hostPortKey(url);
        tasks.push_back(task);
    }
    const std::unique_ptr<ScheduleClock> clock = makeSystemScheduleClock();
    RunGate gate;
    RunnerHooks hooks;
    hooks.tasks = [&] { return tasks; };
    hooks.check = [&](TaskId id) {
        FetchRequest request;
        request.url = urls.at(id);
        return summarizeFetch(productionFetch(request, gate.abortFlag()), std::chrono::system_clock::now());
    };
    hooks.intervalText = [] { return std::string("0"); };
    // The first fetch of a process sets libcurl up, which would lengthen only the first exchange.
    {
        FetchRequest warmUp;
        warmUp.url = other.url("/warm-up");
        productionFetch(warmUp, gate.abortFlag());
    }
    SchedulePoliteness polite;
    polite.hostGap = 500ms;
    ScheduledRunner runner(*clock, gate, hooks, polite);
    std::thread thread([&] { runner.run(); });
    const auto end = Clock::now() + 30s;
    while (gov.arrivals().size() < 7 && Clock::now() < end) std::this_thread::sleep_for(10ms);
    gate.stop();
    runner.stop();
    thread.join();

    const auto arrivals = gov.arrivals();
    ASSERT_GE(arrivals.size(), 7u);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        SCOPED_TRACE(arrivals[i].second);
        // The gap holds between starts; a fetch's own setting up differs by some milliseconds from
        // one to the next, more on a busy machine or under a sanitizer.
        EXPECT_GE(arrivals[i].first - arrivals[i - 1].first, 400ms);
    }
    // The other host was not held by the first one's gap.
    const auto others = other.arrivals();
    ASSERT_GE(others.size(), 2u);
    EXPECT_LT(others[1].first, arrivals[1].first);
}

}  // namespace
}  // namespace qv
