// The task table in the real main window: tooltips for cells too narrow for their text.
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/task_table_view.h"
#include "app_test_support.h"

using namespace qv;

namespace {

// Turns the UTF-8 literals of this file into QString.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// The tooltip's text as the user reads it.
QString shownTip() {
    // An empty string stands for "no tooltip", so both cases compare against the same kind of
    // value.
    if (!QToolTip::isVisible()) return {};
    QTextDocument document;
    // The tooltip's text is read as HTML. Markup is dropped and entities turn back into
    // characters, so texts with "<2>" or "&" compare as typed.
    document.setHtml(QToolTip::text());
    return document.toPlainText();
}

}  // namespace

class TaskTableViewTest : public QObject {
    Q_OBJECT

private slots:
    void cellsTooNarrowShowTheirWholeText_data();
    void cellsTooNarrowShowTheirWholeText();
};

// Each row gives a column, the text to write into its first cell, and whether a tooltip is
// expected.
void TaskTableViewTest::cellsTooNarrowShowTheirWholeText_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tip");

    const QString longAddress =
        u("https://shop.example.com/items/") + QString(60, QLatin1Char('x')) + u("?q=1&b=<2>");
    QTest::newRow("a long address") << int(kUrl) << longAddress << true;
    QTest::newRow("an address that fits") << int(kUrl) << u("http://a.example/") << false;
    QTest::newRow("many keywords, with spaces and marks")
        << int(kKeywords) << u("有货|缺货  |降价|") + QString(40, QChar(0x5B57)) + u("|a & b") << true;
    QTest::newRow("a long failure in the status")
        << int(kStatus) << u("异常：711 发送请求失败! Could not resolve host: shop.example.invalid (6)")
        << true;
    QTest::newRow("a status that fits") << int(kStatus) << u("正常") << false;
    // An empty text leaves the cell unwritten; the serial's own text "1" is then expected.
    QTest::newRow("a serial") << int(kSerial) << QString() << false;
}

void TaskTableViewTest::cellsTooNarrowShowTheirWholeText() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, tip);
    QTemporaryDir dir;
    auto window = test::makeWindow(dir.path());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Table row 1 is the view's row 0, the cell measured below.
    if (!text.isEmpty()) window->taskTable().setCellText(1, column, toGbk(text));
    const QString whole = text.isEmpty() ? u("1") : text;
    TaskTableView* view = window->taskView();
    const QRect cell = view->visualRect(view->model()->index(0, column));

    auto hover = [view](QPoint at) {
        // A ToolTip help event sent straight to the viewport does what hovering would, without
        // moving the mouse.
        QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
    };
    hover(cell.center());
    if (tip) {
        // QTRY_COMPARE is used because the tooltip may only appear once queued events run.
        QTRY_COMPARE(shownTip(), whole);
    } else {
        // A tooltip is shown while the hover event is handled; anything it posted is handled here.
        QCoreApplication::processEvents();
        QCOMPARE(shownTip(), QString());
    }

    // Wide enough, the same cell shows its text itself and has no tooltip.
    if (tip) {
        // Widening the section to the text's width plus a 20-pixel margin makes the whole text
        // fit.
        view->horizontalHeader()->resizeSection(column, view->fontMetrics().horizontalAdvance(whole) + 20);
        hover(view->visualRect(view->model()->index(0, column)).center());
        QTRY_COMPARE(shownTip(), QString());
    }
    window->close();
}

QTEST_MAIN(TaskTableViewTest)
#include "task_table_view_test.moc"
