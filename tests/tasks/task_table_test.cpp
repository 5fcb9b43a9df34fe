#include "tasks/task_table.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qv {
namespace {

struct RecordingListener : TaskTableListener {
    std::vector<std::string> events;
    void cellChanged(int row, int column) override {
        events.push_back("cell " + std::to_string(row) + "," + std::to_string(column));
    }
    void rowsInserted(int first, int last) override {
        events.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
    }
    void rowsRemoved(int first, int last) override {
        events.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
    }
};

TEST(TaskTable, SetUpGivesHeaderTextsAndWidths) {
    TaskTable table;
    table.setUpTaskTable();
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.cellText(0, kSerial), utf8ToGbk("序号"));
    EXPECT_EQ(table.cellText(0, kKeywords), utf8ToGbk("关键词（多个用|分割）"));
    EXPECT_EQ(table.cellText(0, kUseCookie), utf8ToGbk("Cookie文本（见帮助文档）"));
    const int widths[] = {40, 40, 240, 200, 160, 200};
    for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(TaskTable::columnWidth(c), widths[c]);
}

TEST(TaskTable, AddGivesDefaultsAndReadOnlySerialAndStatus) {
    TaskTable table;
    RecordingListener listener;
    table.setListener(&listener);
    EXPECT_EQ(table.addTask(), 1);
    EXPECT_EQ(table.addTask(), 2);
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.cellText(2, kSerial), "2");
    EXPECT_FALSE(table.cellChecked(2, kEnabled));
    EXPECT_FALSE(table.cellChecked(2, kUseCookie));
    EXPECT_EQ(table.cellText(2, kUrl), "");
    EXPECT_EQ(table.cellText(2, kStatus), initialStatusText());
    for (int c = 0; c < kColumnCount; ++c) {
        EXPECT_EQ(table.isReadOnly(1, c), c == kSerial || c == kStatus) << c;
    }
    EXPECT_EQ(listener.events, (std::vector<std::string>{"insert 1-1", "insert 2-2"}));
}

TEST(TaskTable, WritesOfTheWrongKindOrOutsideHaveNoEffect) {
    TaskTable table;
    table.addTask();
    RecordingListener listener;
    table.setListener(&listener);
    table.setCellText(1, kEnabled, "x");      // text into a check-box cell
    table.setCellChecked(1, kUrl, true);      // check state into a text column
    table.setCellChecked(0, kEnabled, true);  // header row
    table.setCellText(5, kUrl, "x");
    table.setCellText(1, 6, "x");
    table.setCellTextColour(-1, kStatus, kRed);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_FALSE(table.cellChecked(5, kEnabled));
    EXPECT_EQ(table.cellText(1, kEnabled), "");
    table.setCellTextColour(1, kStatus, kRed);
    EXPECT_EQ(table.cellTextColour(1, kStatus), kRed);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"cell 1,5"}));
}

TEST(TaskTable, RemoveRenumbersTheRowsBelow) {
    TaskTable table;
    for (int i = 0; i < 3; ++i) table.addTask();
    table.setCellText(3, kUrl, "third");
    table.removeTask(2);
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.cellText(2, kUrl), "third");
    EXPECT_EQ(table.cellText(2, kSerial), "2");
    table.removeTask(0);  // the header row stays
    table.removeTask(3);  // beyond the table
    EXPECT_EQ(table.rowCount(), 3);
    table.clearTasks();
    EXPECT_EQ(table.rowCount(), 1);
}

// A reader and a writer on two threads see every cell whole: the status text is one of the texts
// written, never a mix.
TEST(TaskTable, ConcurrentReadsAndWritesStayWhole) {
    TaskTable table;
    table.addTask();
    const std::string a(1000, 'a');
    const std::string b(1000, 'b');
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) table.setCellText(1, kStatus, i % 2 ? a : b);
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string s = table.cellText(1, kStatus);
        ASSERT_TRUE(s == a || s == b || s == initialStatusText());
    }
    writer.join();
}

}  // namespace
}  // namespace qv
