#include "app/settings_keeper.h"

#include <chrono>
#include <utility>

#include <QAbstractItemModel>

#include "app/message_box.h"
#include "tasks/atomic_file.h"
#include "tasks/task_table.h"

namespace qv {
namespace {

// Half a second after the first unsaved change: with the write itself, well inside a second.
constexpr std::chrono::milliseconds kSaveDelay(500);

QString fileName(const std::filesystem::path& file) { return QString::fromStdString(file.string()); }

}  // namespace

QString fileErrorText(std::error_code error) {
    if (error == FileError::readOnly) return QStringLiteral("文件是只读的");
    if (error == FileError::notRegular) return QStringLiteral("它不是普通文件");
    if (error == std::errc::is_a_directory) return QStringLiteral("这是一个文件夹");
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return QStringLiteral("没有权限");
    }
    if (error == std::errc::no_space_on_device || error == std::errc::file_too_large) {
        return QStringLiteral("磁盘空间不足");
    }
    if (error == std::errc::read_only_file_system) return QStringLiteral("所在的磁盘是只读的");
    if (error == std::errc::no_such_file_or_directory) return QStringLiteral("所在的文件夹不存在");
    return QString::fromStdString(error.message());
}

SettingsKeeper::SettingsKeeper(std::filesystem::path file, TaskTable& table, SettingsSource current,
                               QObject* parent)
    : QObject(parent), m_file(std::move(file)), m_table(table), m_current(std::move(current)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSaveDelay);
    connect(&m_timer, &QTimer::timeout, this, &SettingsKeeper::saveNow);
}

void SettingsKeeper::load(Settings& settings) {
    // Only one program runs in this folder, so a staged file here belongs to a save that died.
    removeStaleStagedFiles(m_file);
    std::error_code readError;
    loadSettings(m_file, settings, m_table, &readError);
    if (!readError) return;
    m_readFailed = true;
    const QString text = QStringLiteral(
                             "无法读取设置文件“%1”：%2。\n程序以空的任务列表启动；"
                             "为了不覆盖这个文件，本次运行中的修改不会保存。")
                             .arg(fileName(m_file), fileErrorText(readError));
    // Shown over the window, once it stands.
    QMetaObject::invokeMethod(
        this, [this, text] { tellFailure(text); }, Qt::QueuedConnection);
}

void SettingsKeeper::changed() {
    m_dirty = true;
    if (!m_timer.isActive()) m_timer.start();
}

void SettingsKeeper::watch(const QAbstractItemModel* model) {
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (bottomRight.column() >= kEnabled && topLeft.column() <= kUseCookie) changed();
            });
    connect(model, &QAbstractItemModel::rowsInserted, this, &SettingsKeeper::changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SettingsKeeper::changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, &SettingsKeeper::changed);
    connect(model, &QAbstractItemModel::modelReset, this, &SettingsKeeper::changed);
}

bool SettingsKeeper::saveNow() {
    m_timer.stop();
    if (!m_dirty) return true;
    if (m_readFailed) return false;
    std::error_code cause;
    if (saveSettings(m_file, m_current(), m_table, &cause)) {
        m_dirty = false;
        m_failureTold = false;
        return true;
    }
    // Still dirty: the next change tries again.
    if (!m_failureTold) {
        m_failureTold = true;
        tellFailure(QStringLiteral("无法保存设置文件“%1”：%2。\n修改还没有保存；下一次修改时会再次尝试。")
                        .arg(fileName(m_file), fileErrorText(cause)));
    }
    return false;
}

void SettingsKeeper::tellFailure(const QString& text) { MessageBox::error(QStringLiteral("错误提示"), text); }

}  // namespace qv
