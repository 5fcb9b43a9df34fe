#include "monitor/check_cycle.h"

#include "monitor/run_control.h"
#include "monitor/run_gate.h"
#include "monitor/sound_device.h"

// The production parts are kept apart so that tests of the cycle link without them.
namespace qv {

MonitorSeams productionSeams(const std::filesystem::path& appDir) {
    MonitorSeams seams;
    seams.appDir = appDir;
    seams.fetch = [](const FetchRequest& request, const std::atomic<bool>& abort) {
        return fetchPage(request, &abort);
    };
    seams.sound = makeSdlSoundDevice();
    seams.copies = std::make_shared<const PageCopyWriter>(appDir);
    seams.clock = makeSystemClock();
    seams.waitOneSecond = [](RunGate& gate) { return gate.sleepFor(std::chrono::seconds(1)); };
    return seams;
}

std::unique_ptr<RunControl> makeRunControl(TaskTable& table, MonitorHost& host,
                                           const std::filesystem::path& appDir) {
    return makeRunControl(table, host, productionSeams(appDir));
}

}  // namespace qv
