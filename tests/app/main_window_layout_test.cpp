// The main window's layout at its first size, its minimum size and twice its first size, on a
// 1280 x 800 screen; CTest runs it again under QT_SCALE_FACTOR 1.25, 1.5 and 2.
#include <cmath>
#include <numeric>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/task_table_model.h"
#include "app/task_table_view.h"
#include "app_test_support.h"
#include "monitor/monitor_host.h"

using namespace qv;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr QSize kFirstSize(926, 335);
const char* const kTopControls[] = {"按钮_开始",      "按钮_增加",  "按钮_删除",    "标签_threads",
                                    "编辑框_threads", "标签1",      "编辑框_sleep", "标签2",
                                    "选择框_声音",    "选择框_保存"};
const char* const kStatusParts[] = {"状态条1_0", "状态条1_1", "状态条1_2"};

// The width `text` takes when drawn in `widget`'s font at the screen's real pixel size: at 150 %
// a 12-pixel face is drawn at 18 pixels, whose glyphs need not be exactly 1.5 times as wide.
qreal drawnWidth(const QWidget* widget, const QString& text) {
    const qreal ratio = widget->devicePixelRatioF();
    QFont device = widget->font();
    device.setPixelSize(static_cast<int>(std::lround(QFontInfo(widget->font()).pixelSize() * ratio)));
    const qreal logical = QFontMetricsF(widget->font()).horizontalAdvance(text);
    return std::max(logical, QFontMetricsF(device).horizontalAdvance(text) / ratio);
}

// The room a control gives its text, from the style that draws it.
QRect textRoom(const QWidget* control) {
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        // QLineEdit keeps two pixels free on either side of its text.
        return edit->style()
            ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
            .adjusted(2, 0, -2, 0);
    }
    return control->contentsRect();
}

QString shownText(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    return {};
}

}  // namespace

class MainWindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensAtItsFirstSizeWithinTheScreen();
    void nothingIsCutOrOverlaps_data();
    void nothingIsCutOrOverlaps();
    void extraRoomGoesToTheTableAndItsSharedColumns();
    void aDraggedColumnWidthStaysAndIsSaved();

private:
    QWidget* control(const char* name) const {
        QWidget* found = m_window->findChild<QWidget*>(u(name));
        if (found == nullptr) qWarning("no control named %s", name);
        return found;
    }
    QRect inWindow(const QWidget* widget) const {
        return QRect(widget->mapTo(m_window.get(), QPoint(0, 0)), widget->size());
    }
    void showWindow();
    void fillStatusBarWithItsLongestTexts();
    void checkNothingIsCutOrOverlaps();

    std::optional<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    test::RecordedRun m_run;
};

void MainWindowLayoutTest::initTestCase() {
    // The factor CTest asked for is the one the screen has, so each run measures what it names.
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    const qreal want = factor.isEmpty() ? 1.0 : factor.toDouble();
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), want);
    qInfo("scale %.2f, screen %dx%d", want, QGuiApplication::primaryScreen()->availableSize().width(),
          QGuiApplication::primaryScreen()->availableSize().height());
}

void MainWindowLayoutTest::init() {
    QVERIFY(m_dir.emplace().isValid());
    m_window = test::makeWindow(m_dir->path(), &m_run);
}

void MainWindowLayoutTest::cleanup() {
    m_window->close();
    m_window.reset();
    m_dir.reset();
}

void MainWindowLayoutTest::showWindow() {
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The frame-size correction after the first show.
    QTest::qWait(0);
}

void MainWindowLayoutTest::fillStatusBarWithItsLongestTexts() {
    m_run.host->showElapsedTime(99999 * 60);
    m_run.host->showLastCheck({2024, 12, 28, 23, 58, 58});
    QTRY_COMPARE(qobject_cast<QLabel*>(control("状态条1_1"))->text(),
                 u("最近检测：2024年12月28日23时58分58秒"));
}

// Every control inside the window and apart from the others, every text whole in its control.
void MainWindowLayoutTest::checkNothingIsCutOrOverlaps() {
    QWidget* window = m_window.get();
    QList<QWidget*> controls;
    for (const char* name : kTopControls) controls.append(control(name));
    controls.append(control("高级表格1"));
    for (const char* name : kStatusParts) controls.append(control(name));
    controls.append(window->findChild<QMenuBar*>());
    QVERIFY(!controls.contains(nullptr));

    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QWidget* a = controls[i];
        const QString name = a->objectName().isEmpty() ? u("menu bar") : a->objectName();
        QVERIFY2(a->isVisible(), qPrintable(name));
        QVERIFY2(window->rect().contains(inWindow(a)),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves the window of %6x%7")
                                .arg(name)
                                .arg(inWindow(a).x())
                                .arg(inWindow(a).y())
                                .arg(a->width())
                                .arg(a->height())
                                .arg(window->width())
                                .arg(window->height())));
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QVERIFY2(!inWindow(a).intersects(inWindow(controls[j])),
                     qPrintable(name + u(" overlaps ") + controls[j]->objectName()));
        }
        const QString text = shownText(a);
        if (text.isEmpty()) continue;
        const QRect room = textRoom(a);
        QVERIFY2(drawnWidth(a, text) <= room.width(), qPrintable(QStringLiteral("%1: \"%2\" needs %3, has %4")
                                                                     .arg(name, text)
                                                                     .arg(drawnWidth(a, text))
                                                                     .arg(room.width())));
        QVERIFY2(a->fontMetrics().tightBoundingRect(text).height() <= room.height(), qPrintable(name));
    }

    // Six digits fit the interval box; the largest number of checks at once fits its box.
    auto* interval = qobject_cast<QLineEdit*>(control("编辑框_sleep"));
    QVERIFY(drawnWidth(interval, u("999999")) <= textRoom(interval).width());
    auto* threads = qobject_cast<QSpinBox*>(control("编辑框_threads"));
    auto* threadsText = threads->findChild<QLineEdit*>();
    QVERIFY(threadsText != nullptr);
    QVERIFY(drawnWidth(threadsText, QString::number(threads->maximum())) <=
            threadsText->contentsRect().width() - 4);

    // The menus are all on the bar, each title whole.
    const QMenuBar* bar = window->findChild<QMenuBar*>();
    for (QAction* menu : bar->actions()) {
        const QRect place = bar->actionGeometry(menu);
        QVERIFY2(bar->rect().contains(place), qPrintable(menu->text()));
        QVERIFY2(drawnWidth(bar, menu->text()) <= place.width(), qPrintable(menu->text()));
    }

    // Each column header is whole; the table scrolls sideways when the columns need more room.
    auto* view = qobject_cast<TaskTableView*>(control("高级表格1"));
    const QHeaderView* header = view->horizontalHeader();
    const int headerMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < kViewColumnCount; ++column) {
        const QString text = view->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(drawnWidth(header, text) + headerMargin <= header->sectionSize(column), qPrintable(text));
    }
    int columns = 0;
    for (int column = 0; column < kViewColumnCount; ++column) columns += header->sectionSize(column);
    if (columns > view->viewport()->width()) QVERIFY(view->horizontalScrollBar()->isVisible());
    // The table shows some task rows, below its header.
    QVERIFY(view->viewport()->height() >= 2 * view->rowHeight(0));
}

void MainWindowLayoutTest::opensAtItsFirstSizeWithinTheScreen() {
    showWindow();
    const QSize screen = m_window->screen()->availableSize();
    QCOMPARE(m_window->frameGeometry().size(), kFirstSize.boundedTo(screen));
    // The smallest window that shows everything fits the screen too.
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    QVERIFY2(m_window->minimumSize().width() + frame.width() <= screen.width(),
             qPrintable(QStringLiteral("minimum width %1").arg(m_window->minimumWidth())));
    QVERIFY(m_window->minimumSize().height() + frame.height() <= screen.height());
}

void MainWindowLayoutTest::nothingIsCutOrOverlaps_data() {
    QTest::addColumn<QString>("size");
    QTest::newRow("first size") << u("first");
    QTest::newRow("minimum size") << u("minimum");
    QTest::newRow("twice the first size") << u("twice");
    QTest::newRow("minimum width, twice the first height") << u("narrow");
}

void MainWindowLayoutTest::nothingIsCutOrOverlaps() {
    QFETCH(QString, size);
    showWindow();
    fillStatusBarWithItsLongestTexts();
    const QSize minimum = m_window->minimumSize();
    QSize target = m_window->size();
    if (size == u("minimum")) target = minimum;
    if (size == u("twice")) target = 2 * kFirstSize;
    if (size == u("narrow")) target = QSize(minimum.width(), 2 * kFirstSize.height());
    // Anything smaller than the minimum is refused.
    m_window->resize(size == u("minimum") ? minimum - QSize(40, 40) : target);
    QTRY_COMPARE(m_window->size(), target);
    QApplication::processEvents();
    checkNothingIsCutOrOverlaps();
}

void MainWindowLayoutTest::extraRoomGoesToTheTableAndItsSharedColumns() {
    showWindow();
    auto* view = qobject_cast<TaskTableView*>(control("高级表格1"));
    QHeaderView* header = view->horizontalHeader();
    const QList<int> bases = {40, 40, 240, 200, 160, 200, 72};
    auto widths = [&] {
        QList<int> list;
        for (int column = 0; column < kViewColumnCount; ++column) list.append(header->sectionSize(column));
        return list;
    };
    auto sum = [](const QList<int>& list) { return std::accumulate(list.begin(), list.end(), 0); };
    // The table fills the window up to its margins; its columns fill the table, in the proportions
    // of their first widths, or when that would cut a header, they scroll. A table at least three
    // quarters as wide as the first widths shows every column.
    auto checkTable = [&](const char* when) {
        const QRect table = inWindow(view);
        const QRect central = inWindow(m_window->centralWidget());
        QVERIFY2(table.left() - central.left() == 8 && central.right() - table.right() == 8, when);
        QVERIFY2(central.bottom() - table.bottom() == 8, when);
        const int room = view->viewport()->width();
        QTRY_VERIFY2(sum(widths()) == room || view->horizontalScrollBar()->isVisible(), when);
        QVERIFY2(sum(widths()) >= room, when);
        if (room >= 40 + 40 + 160 + 72 + 0.75 * (240 + 200 + 200)) QVERIFY2(sum(widths()) == room, when);
        const QList<int> now = widths();
        for (int column : {int(kSerial), int(kEnabled), int(kUseCookie), int(kLastCheckColumn)})
            QCOMPARE(now[column], bases[column]);
        const double share = double(now[kUrl]) / bases[kUrl];
        for (int column : {int(kKeywords), int(kStatus)}) {
            QVERIFY2(std::abs(now[column] - share * bases[column]) <= 2.0, when);
        }
    };

    const QSize opened = m_window->size();
    const QList<int> openedWidths = widths();
    checkTable("first size");

    struct Top {
        QRect buttons[3];
        int settingsRightGap = 0;  // from the interval label's left edge to the window's right edge
    };
    auto measureTop = [&] {
        Top top;
        for (int i = 0; i < 3; ++i) top.buttons[i] = inWindow(control(kTopControls[i]));
        top.settingsRightGap = m_window->width() - inWindow(control("标签1")).x();
        return top;
    };
    QList<Top> tops;
    for (const QSize size : {kFirstSize * 3 / 2, kFirstSize * 2}) {
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size);
        QTRY_VERIFY(view->width() == size.width() - 16);
        checkTable("larger");
        tops.append(measureTop());
        QVERIFY(widths()[kUrl] > 1.2 * bases[kUrl]);
    }
    // The controls at the top keep their places: buttons where they stand at the first size, the
    // settings at the same distance from the right edge.
    const QPoint central = inWindow(m_window->centralWidget()).topLeft();
    const QRect firstButtons[] = {{8, 16, 96, 40}, {120, 16, 104, 40}, {240, 16, 112, 40}};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tops[0].buttons[i], firstButtons[i].translated(central));
        QCOMPARE(tops[1].buttons[i], tops[0].buttons[i]);
    }
    QCOMPARE(tops[1].settingsRightGap, tops[0].settingsRightGap);

    // Back to the opening size: the same widths as before.
    m_window->resize(opened);
    QTRY_COMPARE(widths(), openedWidths);
}

void MainWindowLayoutTest::aDraggedColumnWidthStaysAndIsSaved() {
    showWindow();
    m_window->resize(2 * kFirstSize);
    QTRY_COMPARE(m_window->size(), 2 * kFirstSize);
    auto* view = qobject_cast<TaskTableView*>(control("高级表格1"));
    QHeaderView* header = view->horizontalHeader();
    QTRY_VERIFY(header->sectionSize(kUrl) > 2 * 240);
    // Drag the border between the address and keyword columns 60 pixels to the right.
    const int border = header->sectionViewportPosition(kUrl) + header->sectionSize(kUrl) - 1;
    const int before = header->sectionSize(kUrl);
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    for (int step = 1; step <= 6; ++step) QTest::mouseMove(header->viewport(), QPoint(border + 10 * step, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border + 60, y));
    const int dragged = header->sectionSize(kUrl);
    QVERIFY2(std::abs(dragged - (before + 60)) <= 1, qPrintable(QString::number(dragged)));
    // The others gave up the room: the columns still end at the view's edge.
    int sum = 0;
    for (int column = 0; column < kViewColumnCount; ++column) sum += header->sectionSize(column);
    QCOMPARE(sum, view->viewport()->width());
    QTRY_VERIFY(!view->horizontalScrollBar()->isVisible());

    // A column set by the program's caller (a double click on a border fits the text) counts too.
    header->resizeSection(kStatus, 600);
    QVERIFY(std::abs(header->sectionSize(kStatus) - 600) <= 1);
    QVERIFY(header->sectionSize(kUrl) < dragged);  // it gave up some room to the status column
    const QList<int> widths = [&] {
        QList<int> list;
        for (int column = 0; column < kViewColumnCount; ++column) list.append(header->sectionSize(column));
        return list;
    }();
    const QSize size = m_window->size();
    m_window->close();
    QVERIFY2(test::readSettingsFile(m_dir->path()).contains(u("widths=")),
             qPrintable(test::readSettingsFile(m_dir->path())));

    // The next start shows the same widths at the same size.
    m_window = test::makeWindow(m_dir->path(), &m_run);
    m_window->resize(size);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    QHeaderView* restored = qobject_cast<TaskTableView*>(control("高级表格1"))->horizontalHeader();
    for (int column = 0; column < kViewColumnCount; ++column) {
        QTRY_VERIFY2(std::abs(restored->sectionSize(column) - widths[column]) <= 1,
                     qPrintable(QString::number(column)));
    }

    // Wider than the others can make room for: the column keeps its width and the table scrolls.
    restored->resizeSection(kUrl, 2 * size.width());
    QVERIFY(std::abs(restored->sectionSize(kUrl) - 2 * size.width()) <= 1);
    auto* table = qobject_cast<TaskTableView*>(control("高级表格1"));
    QTRY_VERIFY(table->horizontalScrollBar()->isVisible());
}

QTEST_MAIN(MainWindowLayoutTest)
#include "main_window_layout_test.moc"
