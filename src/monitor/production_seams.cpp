#include "monitor/check_cycle.h"

#include <utility>

#include "monitor/check_log.h"
#include "monitor/hit_record.h"
#include "monitor/run_control.h"
#include "monitor/run_gate.h"
#include "monitor/sound_device.h"
#include "web/curl_http_platform.h"

// The production parts are kept apart so that tests of the cycle link without them.
namespace qv {

FetchResult productionFetch(const FetchRequest& request, const std::atomic<bool>& abort) {
    CurlHttpPlatform::Options options;
    options.abort = &abort;
    CurlHttpPlatform platform(std::move(options));
    return fetchPage(platform, request);
}

MonitorSeams productionSeams(const std::filesystem::path& appDir) {
    MonitorSeams seams;
    seams.appDir = appDir;
    seams.fetch = productionFetch;
    seams.sound = makeSdlSoundDevice();
    seams.copies = std::make_shared<const PageCopyWriter>(appDir);
    seams.clock = makeSystemClock();
    seams.waitOneSecond = [](RunGate& gate) { return gate.sleepFor(std::chrono::seconds(1)); };
    seams.log = makeDailyCheckLog(appDir / logFolder());
    seams.hitRecord = std::make_shared<HitRecord>(appDir / hitRecordFileName());
    return seams;
}

std::unique_ptr<RunControl> makeRunControl(TaskTable& table, MonitorHost& host,
                                           const std::filesystem::path& appDir) {
    return makeRunControl(table, host, productionSeams(appDir));
}

}  // namespace qv
