#include "app/check_now_window.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/outer_size.h"
#include "app/program_font.h"
#include "app/qt_text.h"
#include "monitor/check_now.h"

namespace qv {
namespace {

const QString kChecking = QStringLiteral("检测中…");
const QString kNone = QStringLiteral("—");
// Lists run to thousands of keywords; a table of them all would take the window seconds to lay out.
constexpr std::size_t kKeywordsListed = 500;
// The keyword in its context: bold on a yellow ground, as a find in a browser marks it.
const QString kMatchStyle = QStringLiteral("background-color:#ffe94d; font-weight:bold;");

QString orNone(const QString& text) { return text.isEmpty() ? kNone : text; }

QString sizeText(std::size_t bytes) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(static_cast<qulonglong>(bytes)) +
           QStringLiteral(" 字节");
}

// One side of a keyword's context, escaped; a side that reached its whole length goes on in the page.
QString contextPart(const std::string& gbk, bool before) {
    QString text = toQString(gbk).toHtmlEscaped();
    if (toQString(gbk).size() < static_cast<qsizetype>(kCheckNowContextChars)) return text;
    return before ? QChar(0x2026) + text : text + QChar(0x2026);
}

}  // namespace

struct CheckNowWindow::Worker {
    std::atomic<bool> abort{false};
    std::thread thread;
    // Handed over under our own lock, and the call that tells the window carries nothing of ours:
    // the thread checkers cannot see the locks of Qt's event queue.
    std::mutex mutex;
    std::optional<CheckNowReport> report;
};

CheckNowWindow::CheckNowWindow(const TaskTable& table, std::filesystem::path appDir, FetchFunction fetch,
                               QWidget* parent)
    : QWidget(parent, Qt::Window), m_table(table), m_appDir(std::move(appDir)), m_fetch(std::move(fetch)) {
    setObjectName(QStringLiteral("窗口_立即检测"));
    setWindowTitle(QStringLiteral("立即检测"));
    setFont(programFont());
    setOuterSize(this, {680, 600});

    auto valueLabel = [this](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_taskLabel = valueLabel(QStringLiteral("标签_任务"));
    m_progress = valueLabel(QStringLiteral("标签_进度"));
    m_finalUrl = valueLabel(QStringLiteral("标签_最终地址"));
    m_statusLine = valueLabel(QStringLiteral("标签_状态行"));
    m_charset = valueLabel(QStringLiteral("标签_编码"));
    m_size = valueLabel(QStringLiteral("标签_大小"));
    m_elapsed = valueLabel(QStringLiteral("标签_用时"));
    m_failure = valueLabel(QStringLiteral("标签_失败原因"));
    m_verdict = valueLabel(QStringLiteral("标签_结论"));
    m_verdict->setToolTip(QStringLiteral("检测时任务的状态格会写入的文字；立即检测不改动任务行"));

    m_form = new QFormLayout();
    m_form->setLabelAlignment(Qt::AlignRight);
    m_form->addRow(QStringLiteral("最终地址："), m_finalUrl);
    m_form->addRow(QStringLiteral("状态行："), m_statusLine);
    m_form->addRow(QStringLiteral("编码："), m_charset);
    m_form->addRow(QStringLiteral("大小："), m_size);
    m_form->addRow(QStringLiteral("用时："), m_elapsed);
    m_form->addRow(QStringLiteral("失败原因："), m_failure);
    m_form->addRow(QStringLiteral("结论："), m_verdict);

    m_headers = new QPlainTextEdit(this);
    m_headers->setObjectName(QStringLiteral("编辑框_响应头"));
    m_headers->setReadOnly(true);
    m_headers->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(programFont().pixelSize() > 0 ? programFont().pixelSize() : 12);
    m_headers->setFont(mono);

    m_keywords = new QTextBrowser(this);
    m_keywords->setObjectName(QStringLiteral("浏览框_关键词"));
    m_keywords->setOpenLinks(false);

    m_againButton = new QPushButton(QStringLiteral("重新检测"), this);
    m_againButton->setObjectName(QStringLiteral("按钮_重新检测"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("按钮_关闭"));
    connect(m_againButton, &QPushButton::clicked, this, &CheckNowWindow::checkAgain);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_againButton);
    buttons->addWidget(closeButton);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->addWidget(m_taskLabel);
    page->addWidget(m_progress);
    page->addLayout(m_form);
    page->addWidget(new QLabel(QStringLiteral("响应头："), this));
    page->addWidget(m_headers, 2);
    page->addWidget(new QLabel(QStringLiteral("关键词："), this));
    page->addWidget(m_keywords, 3);
    page->addLayout(buttons);
    clearReport();
}

CheckNowWindow::~CheckNowWindow() { abandon(); }

void CheckNowWindow::closeEvent(QCloseEvent* event) {
    abandon();
    QWidget::closeEvent(event);
}

void CheckNowWindow::abandon() {
    if (!m_worker) return;
    // The fetch ends within a fraction of a second once asked; the search at its next look.
    m_worker->abort = true;
    if (m_worker->thread.joinable()) m_worker->thread.join();
    m_worker.reset();
}

void CheckNowWindow::check(TaskId id) {
    abandon();
    m_task = id;
    m_shown = false;
    clearReport();
    const std::optional<TaskSnapshot> task = m_table.taskSnapshot(id);
    m_taskLabel->setText(task ? QStringLiteral("任务 %1：%2").arg(task->serial).arg(toQString(task->url))
                              : QStringLiteral("任务已删除"));
    m_progress->setText(kChecking);
    m_progress->show();

    m_worker = std::make_unique<Worker>();
    Worker* worker = m_worker.get();
    worker->thread = std::thread([this, worker, id] {
        CheckNowReport report = checkTaskNow(m_table, id, m_appDir, m_fetch, worker->abort);
        if (worker->abort) return;
        {
            std::lock_guard lock(worker->mutex);
            worker->report = std::move(report);
        }
        // The window joins this thread before it goes, so the call finds the window; an abandoned
        // check's call finds another worker, with no report yet, or none.
        QMetaObject::invokeMethod(this, "takeReport", Qt::QueuedConnection);
    });
}

void CheckNowWindow::takeReport() {
    if (!m_worker) return;
    std::optional<CheckNowReport> done;
    {
        std::lock_guard lock(m_worker->mutex);
        done = std::move(m_worker->report);
    }
    if (done) showReport(*done);
}

void CheckNowWindow::checkAgain() { check(m_task); }

void CheckNowWindow::clearReport() {
    for (QLabel* label : {m_finalUrl, m_statusLine, m_charset, m_size, m_elapsed, m_failure, m_verdict}) {
        label->setText(kNone);
    }
    m_form->setRowVisible(m_failure, false);
    m_headers->clear();
    m_keywords->clear();
}

void CheckNowWindow::showReport(const CheckNowReport& report) {
    using Outcome = CheckNowReport::Outcome;
    m_shown = true;
    switch (report.outcome) {
        case Outcome::taskGone:
            m_progress->setText(QStringLiteral("任务已删除，未检测。"));
            break;
        case Outcome::emptyAddress:
            m_progress->setText(QStringLiteral("链接为空，未检测。"));
            break;
        case Outcome::cookieFault:
            m_progress->setText(QStringLiteral("Cookie文件无法发送，未发出请求。"));
            m_verdict->setText(toQString(report.statusText));
            break;
        case Outcome::aborted:
            break;
        case Outcome::fetched:
            m_progress->hide();
            m_finalUrl->setText(orNone(toQString(report.finalUrl)));
            m_statusLine->setText(orNone(toQString(report.statusLine)));
            m_charset->setText(report.responseHeaders.empty() ? kNone
                                                              : toQString(charsetDecisionText(report)));
            m_size->setText(report.responseHeaders.empty() ? kNone : sizeText(report.bodyBytes));
            m_elapsed->setText(QStringLiteral("%1 毫秒").arg(report.elapsed.count()));
            m_failure->setText(toQString(report.failureText));
            m_form->setRowVisible(m_failure, !report.failureText.empty());
            m_verdict->setText(orNone(toQString(report.statusText)));
            // Header lines end in CR LF; the box wants one line break each.
            m_headers->setPlainText(toQString(report.responseHeaders).remove(QLatin1Char('\r')).trimmed());
            showKeywords(report);
            break;
    }
    emit reportShown();
}

void CheckNowWindow::showKeywords(const CheckNowReport& report) {
    if (!report.searched) {
        m_keywords->setHtml(
            QStringLiteral("<p style=\"color:#707070\">状态行不是 200 OK，未查找关键词。</p>"));
        return;
    }
    if (report.keywords.empty()) {
        m_keywords->setHtml(QStringLiteral("<p style=\"color:#707070\">关键词为空。</p>"));
        return;
    }
    // Page text is shown as text: every part is escaped before it goes into the markup.
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">");
    const std::size_t listed = std::min(report.keywords.size(), kKeywordsListed);
    for (std::size_t i = 0; i < listed; ++i) {
        const KeywordFinding& finding = report.keywords[i];
        const QString keyword =
            finding.keyword.empty() ? QStringLiteral("（空）") : toQString(finding.keyword).toHtmlEscaped();
        html += QStringLiteral("<tr><td style=\"white-space:pre\"><b>%1</b></td>").arg(keyword);
        if (!finding.found) {
            html += QStringLiteral("<td style=\"color:#707070; white-space:pre\">未找到</td><td></td></tr>");
            continue;
        }
        html += QStringLiteral(
                    "<td style=\"color:#c00000; white-space:pre\">找到</td><td>%1<span "
                    "style=\"%2\">%3</span>%4</td></tr>")
                    .arg(contextPart(finding.context.before, true), kMatchStyle,
                         toQString(finding.context.match).toHtmlEscaped(),
                         contextPart(finding.context.after, false));
    }
    html += QStringLiteral("</table>");
    if (listed < report.keywords.size()) {
        html +=
            QStringLiteral("<p style=\"color:#707070\">共%1个关键词，只列出前%2个；找到的都在“结论”中。</p>")
                .arg(report.keywords.size())
                .arg(listed);
    }
    m_keywords->setHtml(html);
}

}  // namespace qv
