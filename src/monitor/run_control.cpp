#include "monitor/run_control.h"

namespace qv {

namespace {

// Placeholder until the worker lands: keeps the run state only.
class IdleRunControl final : public RunControl {
public:
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

private:
    bool m_running = false;
};

}  // namespace

std::unique_ptr<RunControl> makeRunControl(TaskTable&, MonitorHost&, const std::filesystem::path&) {
    return std::make_unique<IdleRunControl>();
}

}  // namespace qv
