/*
 * Tests that TaskTableModel follows the TaskTable it wraps. Rows added, edited and removed through
 * the table show up as model signals, and QAbstractItemModelTester checks the model's consistency
 * along the way. Cell writes from another thread reach the view only through the UI thread's event
 * loop and are merged into at most two dataChanged signals. A bulk change shows a thousand new
 * rows as a single reset. The status tooltip joins the status text and its cause. Each test calls
 * setUpTaskTable on its table before wrapping it in a model.
 */
#include <thread>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "app/qt_text.h"
#include "app/task_table_model.h"
#include "tasks/task_table.h"

using namespace qv;

class TaskTableModelTest : public QObject {
    Q_OBJECT

private slots:
    void behavesAsAModelThroughAddEditAndRemove();
    void workerCellWritesMergeIntoFewRepaints();
    void bulkChangeShowsTheRowsInOneReset();
    void statusToolTipAddsTheCause();
};

void TaskTableModelTest::behavesAsAModelThroughAddEditAndRemove() {
    TaskTable table;
    table.setUpTaskTable();
    TaskTableModel model(table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    for (int i = 0; i < 5; ++i) table.addTask();
    QCOMPARE(model.rowCount(), 5);
    QVERIFY(model.setData(model.index(2, kUrl), QStringLiteral("http://x.example/"), Qt::EditRole));
    QVERIFY(model.setData(model.index(2, kEnabled), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(model.index(2, kEnabled).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    // The table counts rows from 1 while the model counts from 0, so model row 2 is table row 3.
    QCOMPARE(table.cellText(3, kUrl), "http://x.example/");

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Table row 2 is model row 1. Removing it moves the edited row from model row 2 up to row 1,
    // and its serial is renumbered to 2.
    table.removeTask(2);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.index(1, kUrl).data().toString(), QStringLiteral("http://x.example/"));
    QCOMPARE(model.index(1, kSerial).data().toString(), QStringLiteral("2"));
    QVERIFY(changed.count() >= 1);  // renumbered serials are announced
    table.clearTasks();
    QCOMPARE(model.rowCount(), 0);
}

void TaskTableModelTest::workerCellWritesMergeIntoFewRepaints() {
    TaskTable table;
    table.setUpTaskTable();
    TaskTableModel model(table);
    for (int i = 0; i < 100; ++i) table.addTask();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    std::thread worker([&table] {
        for (int i = 0; i < 20000; ++i) {
            // Rows cycle through 1 to 100. The last write, i = 19999, lands on table row 100
            // (model row 99) with "pass 19999", and since 19999 is odd its colour is kRed.
            table.setCellText(1 + i % 100, kStatus, "pass " + std::to_string(i));
            table.setCellTextColour(1 + i % 100, kStatus, i % 2 == 0 ? kBlack : kRed);
        }
    });
    worker.join();
    QCOMPARE(changed.count(), 0);  // nothing reaches the view off the UI thread
    // QTRY_VERIFY runs the event loop, which is where the merged repaint is delivered.
    QTRY_VERIFY(changed.count() >= 1);
    // The extra wait lets any late signal arrive, so the bound of two really holds.
    QTest::qWait(20);
    QVERIFY2(changed.count() <= 2, qPrintable(QString::number(changed.count())));
    QCOMPARE(model.index(99, kStatus).data().toString(), QStringLiteral("pass 19999"));
    QCOMPARE(model.index(99, kStatus).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
}

void TaskTableModelTest::bulkChangeShowsTheRowsInOneReset() {
    TaskTable table;
    table.setUpTaskTable();
    TaskTableModel model(table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.beginBulkChange();
    // addTask returns the new row's number, which is written to at once.
    for (int i = 0; i < 1000; ++i) table.setCellText(table.addTask(), kUrl, "u");
    model.endBulkChange();
    // Inside the bulk change no per-row insert is announced, only the reset at its end.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 1000);
}

void TaskTableModelTest::statusToolTipAddsTheCause() {
    TaskTable table;
    table.setUpTaskTable();
    TaskTableModel model(table);
    table.addTask();
    table.addTask();
    const std::vector<TaskSnapshot> tasks = table.taskSnapshots();
    table.setTaskStatus(tasks[0], toGbk(QStringLiteral("异常：711 发送请求失败!")),
                        toGbk(QStringLiteral("原因：连接被拒绝，步骤：发送请求")));
    // No cause is given here, so the tooltip is the status text alone.
    table.setTaskStatus(tasks[1], toGbk(QStringLiteral("异常：404 Not Found")));
    QCOMPARE(model.index(0, kStatus).data(Qt::ToolTipRole).toString(),
             QStringLiteral("异常：711 发送请求失败!\n原因：连接被拒绝，步骤：发送请求"));
    QCOMPARE(model.index(1, kStatus).data(Qt::ToolTipRole).toString(), QStringLiteral("异常：404 Not Found"));
    // A new status written alone takes its cause away.
    table.setCellText(1, kStatus, toGbk(QStringLiteral("初始")));
    // Table row 1 is model row 0, the task whose status had a cause.
    QCOMPARE(model.index(0, kStatus).data(Qt::ToolTipRole).toString(), QStringLiteral("初始"));
}

QTEST_MAIN(TaskTableModelTest)
#include "task_table_model_test.moc"
