#pragma once

#include <filesystem>

#include <QWidget>

class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QTimer;

namespace qv {

// 记录: the hit record ("命中记录.csv" in the program's folder), newest hit first, narrowed by
// whatever the filter box holds. A row opens its page in the browser or its page copy in the
// system's viewer. The window reads the file again whenever it changes.
class RecordWindow final : public QWidget {
    Q_OBJECT

public:
    explicit RecordWindow(std::filesystem::path appDir, QWidget* parent = nullptr);

    // Reads the record again, keeping the filter and the selected hit.
    void refresh();

    // The selected row's page and copy; what the two buttons open.
    void openPage();
    void openCopy();

private:
    // The selected hit's copy, when it has one and the file is still there.
    QString existingCopyPath() const;
    void updateButtons();
    void updateCount();
    void watchFile();

    std::filesystem::path m_appDir;
    std::filesystem::path m_file;
    QStandardItemModel* m_model = nullptr;
    QSortFilterProxyModel* m_filtered = nullptr;
    QTableView* m_view = nullptr;
    QLineEdit* m_filter = nullptr;
    QPushButton* m_openPage = nullptr;
    QPushButton* m_openCopy = nullptr;
    QLabel* m_count = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_reload = nullptr;
};

}  // namespace qv
