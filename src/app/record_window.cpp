#include "app/record_window.h"

#include <system_error>
#include <utility>

#include <QDesktopServices>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/outer_size.h"
#include "app/program_font.h"
#include "app/qt_text.h"
#include "monitor/hit_record.h"

namespace qv {
namespace {

enum Column { kTimeColumn, kSerialColumn, kUrlColumn, kKeywordsColumn, kContextColumn, kColumnCount };
// On the time cell: where the hit stands in the file (the file only grows, so this names the hit
// across reloads), and its page copy's path under the program's folder.
constexpr int kLineRole = Qt::UserRole;
constexpr int kCopyRole = Qt::UserRole + 1;
// Changes that come close together (a pass with many hits) are read once.
constexpr int kReloadDelayMs = 150;

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString pathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

QStandardItem* cell(const std::string& utf8) {
    auto* item = new QStandardItem(fromUtf8(utf8));
    item->setToolTip(item->text());
    return item;
}

}  // namespace

RecordWindow::RecordWindow(std::filesystem::path appDir, QWidget* parent)
    : QWidget(parent, Qt::Window), m_appDir(std::move(appDir)), m_file(m_appDir / hitRecordFileName()) {
    setObjectName(QStringLiteral("窗口_记录"));
    setWindowTitle(QStringLiteral("命中记录"));
    setFont(programFont());
    setOuterSize(this, {960, 480});

    m_model = new QStandardItemModel(0, kColumnCount, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("序号"),
                                        QStringLiteral("网址"), QStringLiteral("关键词"),
                                        QStringLiteral("上下文")});
    m_filtered = new QSortFilterProxyModel(this);
    m_filtered->setSourceModel(m_model);
    m_filtered->setFilterKeyColumn(-1);
    m_filtered->setFilterCaseSensitivity(Qt::CaseInsensitive);

    auto* filterLabel = new QLabel(QStringLiteral("筛选："));
    m_filter = new QLineEdit();
    m_filter->setObjectName(QStringLiteral("编辑框_筛选"));
    m_filter->setPlaceholderText(QStringLiteral("输入网址、关键词或任何文字"));
    m_filter->setClearButtonEnabled(true);
    m_openPage = new QPushButton(QStringLiteral("打开网页"));
    m_openPage->setObjectName(QStringLiteral("按钮_打开网页"));
    m_openCopy = new QPushButton(QStringLiteral("打开副本"));
    m_openCopy->setObjectName(QStringLiteral("按钮_打开副本"));
    m_openCopy->setToolTip(QStringLiteral("用系统的查看程序打开命中时保存的网页副本"));

    m_view = new QTableView();
    m_view->setObjectName(QStringLiteral("表格_记录"));
    m_view->setModel(m_filtered);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    QHeaderView* header = m_view->horizontalHeader();
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    m_view->setColumnWidth(kTimeColumn,
                           fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
    m_view->setColumnWidth(kSerialColumn, digit * 5 + 16);
    m_view->setColumnWidth(kUrlColumn, 270);
    m_view->setColumnWidth(kKeywordsColumn, 100);

    m_count = new QLabel();
    m_count->setObjectName(QStringLiteral("标签_数量"));
    m_count->setWordWrap(true);

    auto* top = new QHBoxLayout();
    top->addWidget(filterLabel);
    top->addWidget(m_filter, 1);
    top->addSpacing(8);
    top->addWidget(m_openPage);
    top->addWidget(m_openCopy);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(8, 8, 8, 8);
    page->addLayout(top);
    page->addWidget(m_view, 1);
    page->addWidget(m_count);

    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filtered->setFilterFixedString(text);
        updateCount();
        updateButtons();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RecordWindow::updateButtons);
    connect(m_view, &QTableView::doubleClicked, this, &RecordWindow::openPage);
    connect(m_openPage, &QPushButton::clicked, this, &RecordWindow::openPage);
    connect(m_openCopy, &QPushButton::clicked, this, &RecordWindow::openCopy);

    // The worker appends to the file; reading it again on each change shows a hit as it lands.
    m_reload = new QTimer(this);
    m_reload->setSingleShot(true);
    m_reload->setInterval(kReloadDelayMs);
    connect(m_reload, &QTimer::timeout, this, &RecordWindow::refresh);
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_reload, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_reload, qOverload<>(&QTimer::start));
    refresh();
}

void RecordWindow::refresh() {
    watchFile();
    const QModelIndex current = m_filtered->mapToSource(m_view->currentIndex());
    const QVariant selectedLine =
        current.isValid() ? m_model->index(current.row(), kTimeColumn).data(kLineRole) : QVariant();
    HitRecordReading reading = readHitRecord(m_file);
    const auto count = static_cast<int>(reading.rows.size());
    m_model->removeRows(0, m_model->rowCount());
    m_model->setRowCount(count);
    for (int line = 0; line < count; ++line) {
        HitRecordRow& hit = reading.rows[static_cast<std::size_t>(line)];
        const int row = count - 1 - line;  // newest first
        QStandardItem* time = cell(hit.time);
        time->setData(line, kLineRole);
        time->setData(fromUtf8(hit.copyFile), kCopyRole);
        m_model->setItem(row, kTimeColumn, time);
        m_model->setItem(row, kSerialColumn, cell(hit.serial));
        m_model->setItem(row, kUrlColumn, cell(hit.url));
        m_model->setItem(row, kKeywordsColumn, cell(hit.keywords));
        m_model->setItem(row, kContextColumn, cell(hit.context));
    }
    if (selectedLine.isValid()) {
        const int row = count - 1 - selectedLine.toInt();
        if (row >= 0 && row < count) {
            m_view->setCurrentIndex(m_filtered->mapFromSource(m_model->index(row, kTimeColumn)));
        }
    }
    updateCount();
    if (reading.error) {
        m_count->setText(QStringLiteral("无法读取记录文件“%1”：%2")
                             .arg(pathText(m_file), QString::fromLocal8Bit(reading.error.message())));
    }
    updateButtons();
}

void RecordWindow::watchFile() {
    // A file not there yet is waited for in its folder; once there, the file itself is watched.
    const QString file = pathText(m_file);
    const QString folder = pathText(m_appDir);
    const bool exists = QFileInfo::exists(file);
    if (exists && !m_watcher->files().contains(file)) m_watcher->addPath(file);
    if (exists && m_watcher->directories().contains(folder)) m_watcher->removePath(folder);
    if (!exists && !m_watcher->directories().contains(folder)) m_watcher->addPath(folder);
}

void RecordWindow::updateCount() {
    const int all = m_model->rowCount();
    const int shown = m_filtered->rowCount();
    if (all == 0) {
        m_count->setText(
            QStringLiteral("还没有命中记录。每次检测到关键词，程序文件夹里的“%1”就添加一行，这里随即列出。")
                .arg(pathText(hitRecordFileName())));
    } else if (shown == all) {
        m_count->setText(QStringLiteral("共%1条记录（最新的在最上面）").arg(all));
    } else {
        m_count->setText(QStringLiteral("共%1条记录，筛选出%2条").arg(all).arg(shown));
    }
}

QString RecordWindow::existingCopyPath() const {
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid()) return {};
    const QString copy = current.siblingAtColumn(kTimeColumn).data(kCopyRole).toString();
    const std::filesystem::path relative = toPath(copy);
    // Only a file under the program's folder, whatever a hand-edited record says.
    if (copy.isEmpty() || relative.is_absolute()) return {};
    for (const std::filesystem::path& part : relative) {
        if (part == "..") return {};
    }
    const QString path = pathText(m_appDir / relative);
    return QFileInfo(path).isFile() ? path : QString();
}

void RecordWindow::updateButtons() {
    const QModelIndex current = m_view->currentIndex();
    m_openPage->setEnabled(current.isValid() &&
                           !current.siblingAtColumn(kUrlColumn).data().toString().isEmpty());
    m_openCopy->setEnabled(!existingCopyPath().isEmpty());
}

void RecordWindow::openPage() {
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid()) return;
    const QString address = current.siblingAtColumn(kUrlColumn).data().toString();
    if (!address.isEmpty()) QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

void RecordWindow::openCopy() {
    const QString path = existingCopyPath();
    if (!path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // The copy may have gone since the row was picked.
    updateButtons();
}

}  // namespace qv
