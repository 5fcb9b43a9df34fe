#include "monitor/run_control.h"

#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "monitor/check_cycle.h"
#include "monitor/run_gate.h"
#include "tasks/task_table.h"

namespace qv {

namespace {

class MonitorRunControl final : public RunControl {
public:
    MonitorRunControl(TaskTable& table, MonitorHost& host, MonitorSeams seams)
        : m_table(table), m_host(host), m_seams(std::move(seams)) {}
    ~MonitorRunControl() override;
    MonitorRunControl(const MonitorRunControl&) = delete;
    MonitorRunControl& operator=(const MonitorRunControl&) = delete;

    void start() override;
    void stop() override;
    bool isRunning() const override { return m_current.has_value(); }

private:
    struct Worker {
        std::unique_ptr<RunGate> gate;
        std::thread thread;
    };

    void joinFinished();

    TaskTable& m_table;
    MonitorHost& m_host;
    const MonitorSeams m_seams;
    std::optional<Worker> m_current;
    // Stopped workers still winding down; joined once they are done, so Start never waits.
    std::vector<Worker> m_stopping;
};

MonitorRunControl::~MonitorRunControl() {
    stop();
    for (Worker& worker : m_stopping) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
}

void MonitorRunControl::start() {
    stop();
    joinFinished();
    // Before the worker starts, so its first writes come after the reset.
    const int rows = m_table.rowCount();
    for (int row = 1; row < rows; ++row) {
        m_table.setCellText(row, kStatus, initialStatusText());
        m_table.setCellTextColour(row, kStatus, kBlack);
    }
    Worker worker;
    worker.gate = std::make_unique<RunGate>();
    RunGate* gate = worker.gate.get();
    try {
        worker.thread = std::thread([this, gate] {
            runCheckCycle(m_table, m_host, m_seams, *gate);
            gate->markFinished();
        });
    } catch (const std::system_error&) {
        // No thread, no pass: the run still counts as started, and Stop ends nothing.
        gate->markFinished();
    }
    m_current = std::move(worker);
}

void MonitorRunControl::stop() {
    if (!m_current) {
        return;
    }
    m_current->gate->stop();
    m_stopping.push_back(std::move(*m_current));
    m_current.reset();
    joinFinished();
}

void MonitorRunControl::joinFinished() {
    std::erase_if(m_stopping, [](Worker& worker) {
        if (!worker.gate->finished()) {
            return false;
        }
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
        return true;
    });
}

}  // namespace

std::unique_ptr<RunControl> makeRunControl(TaskTable& table, MonitorHost& host, MonitorSeams seams) {
    return std::make_unique<MonitorRunControl>(table, host, std::move(seams));
}

}  // namespace qv
