#include "app_test_support.h"

#include <fstream>
#include <iterator>

#include <QAbstractItemModel>

#include "app/qt_text.h"
#include "app/task_table_view.h"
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

RowView rowView(const MainWindow& window, int tableRow) {
    const QAbstractItemModel* model = window.taskView()->model();
    const QModelIndex status = model->index(tableRow - 1, kStatus);
    return {model->data(status, Qt::DisplayRole).toString(),
            model->data(status, Qt::ForegroundRole).value<QColor>(),
            model->data(model->index(tableRow - 1, kEnabled), Qt::CheckStateRole).value<Qt::CheckState>() ==
                Qt::Checked};
}

std::unique_ptr<MainWindow> openMonitoringWindow(const QString& appDir, const QString& interval,
                                                 const QStringList& tasks) {
    QString ini = QStringLiteral("[set]\r\nsleep=%1\r\nmusic=假\r\nsave=真\r\n").arg(interval);
    for (int i = 0; i < tasks.size(); ++i) {
        const QStringList fields = tasks[i].split(QLatin1Char('|'));
        ini += QStringLiteral("[监控-%1]\r\n启用=%2\r\n链接=%3\r\n关键词=%4\r\ncookie=假\r\n")
                   .arg(i + 1)
                   .arg(fields.value(0), fields.value(1), fields.mid(2).join(QLatin1Char('|')));
    }
    writeSettingsFile(appDir, ini);
    auto window = std::make_unique<MainWindow>(toPath(appDir));
    window->show();
    return window;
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
