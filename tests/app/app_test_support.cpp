#include "app_test_support.h"

#include <fstream>
#include <iterator>

#include "app/qt_text.h"
#include "tasks/settings.h"

namespace qv::test {

std::unique_ptr<MainWindow> makeWindow(const QString& appDir, RecordedRun* run) {
    return std::make_unique<MainWindow>(toPath(appDir),
                                        [run](TaskTable&, MonitorHost& host, const std::filesystem::path&) {
                                            auto control = std::make_unique<RecordingRunControl>();
                                            if (run != nullptr) *run = {control.get(), &host};
                                            return control;
                                        });
}

void writeSettingsFile(const QString& appDir, const QString& utf8) {
    std::ofstream out(settingsFilePath(toPath(appDir)), std::ios::binary | std::ios::trunc);
    const std::string bytes = toGbk(utf8);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

QString readSettingsFile(const QString& appDir) {
    std::ifstream in(settingsFilePath(toPath(appDir)), std::ios::binary);
    return toQString(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace qv::test
