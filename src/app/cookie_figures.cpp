#include "app/cookie_figures.h"

#include <QPainter>
#include <QPainterPath>

namespace qv {
namespace {

const QColor kFrame(0xB0, 0xB0, 0xB0);
const QColor kBar(0xF1, 0xF3, 0xF4);
const QColor kSelection(0xCF, 0xE8, 0xFC);
const QColor kCookieBlue(0x33, 0x7A, 0xD6);
const QColor kMarker(0xD9, 0x30, 0x25);

void drawArrow(QPainter& p, QPointF from, QPointF to) {
    p.save();
    p.setPen(QPen(kMarker, 2));
    p.setBrush(kMarker);
    p.drawLine(from, to);
    const QLineF line(to, from);
    QLineF wing1 = line;
    wing1.setLength(10);
    wing1.setAngle(line.angle() + 25);
    QLineF wing2 = line;
    wing2.setLength(10);
    wing2.setAngle(line.angle() - 25);
    p.drawPolygon(QPolygonF({to, wing1.p2(), wing2.p2()}));
    p.restore();
}

// A browser's developer tools on the Network tab, the Cookie request header marked in blue.
void paintDeveloperTools(QPainter& p, const QRect& area) {
    p.fillRect(area, Qt::white);
    const int w = area.width();
    // Tool bar with the panel tabs.
    p.fillRect(QRect(0, 0, w, 26), kBar);
    p.setPen(kFrame);
    p.drawLine(0, 26, w, 26);
    const char* panels[] = {"Elements", "Console", "Sources", "Network", "Application"};
    int x = 10;
    for (const char* panel : panels) {
        const QString text = QString::fromLatin1(panel);
        const int width = p.fontMetrics().horizontalAdvance(text) + 20;
        const bool active = text == QStringLiteral("Network");
        if (active) {
            p.fillRect(QRect(x, 0, width, 26), Qt::white);
            p.fillRect(QRect(x, 23, width, 3), kCookieBlue);
        }
        p.setPen(active ? Qt::black : Qt::darkGray);
        p.drawText(QRect(x, 0, width, 24), Qt::AlignCenter, text);
        x += width;
    }
    // Request list on the left.
    const int listWidth = 170;
    p.setPen(kFrame);
    p.drawLine(listWidth, 27, listWidth, area.height());
    p.fillRect(QRect(0, 27, listWidth, 22), kBar);
    p.setPen(Qt::black);
    p.drawText(QRect(8, 27, listWidth, 22), Qt::AlignVCenter, QStringLiteral("Name"));
    const char* requests[] = {"thread-1024.html", "style.css", "common.js", "logo.png", "avatar.jpg"};
    int y = 50;
    for (const char* request : requests) {
        if (y == 50) p.fillRect(QRect(0, y, listWidth, 22), kSelection);
        p.setPen(Qt::black);
        p.drawText(QRect(8, y, listWidth - 8, 22), Qt::AlignVCenter, QString::fromLatin1(request));
        y += 22;
    }
    // Header panel on the right.
    const int left = listWidth + 10;
    p.fillRect(QRect(listWidth + 1, 27, w - listWidth, 22), kBar);
    const char* tabs[] = {"Headers", "Preview", "Response", "Timing"};
    x = left;
    for (const char* tab : tabs) {
        const QString text = QString::fromLatin1(tab);
        const int width = p.fontMetrics().horizontalAdvance(text) + 16;
        if (x == left) p.fillRect(QRect(x, 46, width, 3), kCookieBlue);
        p.setPen(Qt::black);
        p.drawText(QRect(x, 27, width, 22), Qt::AlignCenter, text);
        x += width;
    }
    struct Line {
        const char* text;
        bool heading;
    };
    const Line lines[] = {
        {"\u25BC General", true},
        {"Request URL: http://bbs.example.com/thread-1024.html", false},
        {"Status Code: 200 OK", false},
        {"\u25BC Request Headers", true},
        {"Accept: text/html,application/xhtml+xml", false},
        {"Accept-Language: zh-CN,zh;q=0.9", false},
        {"Connection: keep-alive", false},
        {"Cookie:", false},
        {"", false},
        {"", false},
        {"Host: bbs.example.com", false},
        {"User-Agent: Mozilla/5.0 (X11; Linux x86_64)", false},
    };
    y = 56;
    for (const Line& line : lines) {
        QFont font = p.font();
        font.setBold(line.heading);
        p.setFont(font);
        p.setPen(Qt::black);
        const QString text = QString::fromUtf8(line.text);
        if (text == QStringLiteral("Cookie:")) {
            p.drawText(QRect(left + 12, y, 60, 20), Qt::AlignVCenter, text);
            const QRect value(left + 66, y + 1, w - left - 80, 56);
            p.fillRect(value, kCookieBlue);
            p.setPen(Qt::white);
            p.drawText(value.adjusted(4, 1, -4, -1), Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                       QStringLiteral("sid=8f2c41d09a7be3; uid=1024; auth_token=Zx81Qe0vLm5sT2; "
                                      "last_visit=1487894400; lang=zh-cn; theme=classic"));
        } else {
            p.drawText(QRect(left + (line.heading ? 0 : 12), y, w - left, 20), Qt::AlignVCenter, text);
        }
        y += 20;
    }
    drawArrow(p, QPointF(w - 60, area.height() - 40), QPointF(w - 90, 56 + 7 * 20 + 58));
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(0, 0, -1, -1));
}

// The "cookie" folder holding one text file per task, named by the task's serial.
void paintCookieFile(QPainter& p, const QRect& area) {
    p.fillRect(area, Qt::white);
    const int w = area.width();
    // Folder window.
    const QRect folder(0, 0, w, 250);
    p.fillRect(QRect(0, 0, w, 28), kBar);
    p.setPen(Qt::black);
    p.drawText(QRect(10, 0, w, 28), Qt::AlignVCenter, QStringLiteral("Quorvexa  \u203A  cookie"));
    p.setPen(kFrame);
    p.drawLine(0, 28, w, 28);
    const char* files[] = {"1.txt", "2.txt"};
    int x = 30;
    for (const char* file : files) {
        // A sheet with a folded corner.
        QPainterPath sheet;
        sheet.moveTo(x, 50);
        sheet.lineTo(x + 44, 50);
        sheet.lineTo(x + 60, 66);
        sheet.lineTo(x + 60, 126);
        sheet.lineTo(x, 126);
        sheet.closeSubpath();
        p.setPen(QPen(Qt::darkGray, 1.5));
        p.setBrush(QColor(0xFA, 0xFA, 0xFA));
        p.drawPath(sheet);
        p.drawLine(x + 44, 50, x + 44, 66);
        p.drawLine(x + 44, 66, x + 60, 66);
        for (int line = 0; line < 4; ++line) p.drawLine(x + 10, 80 + line * 10, x + 50, 80 + line * 10);
        if (x == 30) {
            p.setPen(Qt::NoPen);
            p.setBrush(kSelection);
            p.drawRect(QRect(x - 14, 132, 88, 22));
        }
        p.setPen(Qt::black);
        p.drawText(QRect(x - 14, 132, 88, 22), Qt::AlignCenter, QString::fromLatin1(file));
        x += 110;
    }
    p.setPen(Qt::black);
    p.drawText(QRect(270, 60, w - 290, 120), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("文件名就是任务的“序号”：序号为1的任务读取1.txt，序号为2的任务读取2.txt。"
                              "文件的全部内容就是这个任务的Cookie。"));
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(folder.adjusted(0, 0, -1, -1));

    // The task table beside it, its serial column pointing at the files.
    const QRect table(0, 290, w, 24 * 3);
    const int widths[] = {50, 50, 250, 266};
    const QString header[] = {QStringLiteral("序号"), QStringLiteral("启用"), QStringLiteral("链接"),
                              QStringLiteral("Cookie文本")};
    const QString rows[2][4] = {
        {QStringLiteral("1"), QStringLiteral("\u2611"),
         QStringLiteral("http://bbs.example.com/thread-1024.html"), QStringLiteral("\u2611")},
        {QStringLiteral("2"), QStringLiteral("\u2611"), QStringLiteral("https://www.example.org/"),
         QStringLiteral("\u2610")},
    };
    for (int r = 0; r < 3; ++r) {
        int cx = 0;
        for (int c = 0; c < 4; ++c) {
            const QRect cell(cx, table.top() + r * 24, widths[c], 24);
            if (r == 0) p.fillRect(cell, kBar);
            if (r == 1 && c == 0) p.fillRect(cell, kSelection);
            p.setPen(kFrame);
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            p.drawText(cell.adjusted(6, 0, -4, 0),
                       Qt::AlignVCenter | (c == 2 ? Qt::AlignLeft : Qt::AlignHCenter),
                       r == 0 ? header[c] : rows[r - 1][c]);
            cx += widths[c];
        }
    }
    drawArrow(p, QPointF(25, table.top() + 24 + 2), QPointF(60, 156));
    p.setPen(Qt::black);
    p.drawText(QRect(0, table.bottom() + 16, w, 40), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("勾选“Cookie文本”的任务在检测时发送它的Cookie文件；"
                              "文件不存在时状态显示“异常：无cookie文件”。"));
}

}  // namespace

CookieFigure::CookieFigure(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {}

void CookieFigure::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    if (m_kind == Kind::DeveloperTools) {
        paintDeveloperTools(painter, rect());
    } else {
        paintCookieFile(painter, rect());
    }
}

}  // namespace qv
