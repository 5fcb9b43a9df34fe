#include "app/deletion_question.h"

#include <QChar>

#include "app/qt_text.h"
#include "tasks/task_table.h"

namespace qv {
namespace {

// Beyond this many rows the list ends with their number.
constexpr qsizetype kDeletionRowsListed = 15;
constexpr qsizetype kDeletionAddressLength = 80;

QString shortAddress(const TaskTable& table, int row) {
    QString text = toQString(table.cellText(row, kUrl));
    if (text.size() > kDeletionAddressLength) {
        text = text.left(kDeletionAddressLength - 20) + QChar(0x2026) + text.right(19);
    }
    return text;
}

}  // namespace

QString deletionQuestion(const TaskTable& table, const QList<int>& rows) {
    if (rows.size() == 1) {
        const QString only = shortAddress(table, rows.first());
        return only.isEmpty()
                   ? QStringLiteral("确定删除第%1行吗？").arg(rows.first())
                   : QStringLiteral("确定删除第%1行（%2）吗？").arg(QString::number(rows.first()), only);
    }
    QString text = QStringLiteral("确定删除以下%1行吗？\n").arg(rows.size());
    for (qsizetype i = 0; i < rows.size() && i < kDeletionRowsListed; ++i) {
        QString shown = shortAddress(table, rows[i]);
        if (shown.isEmpty()) shown = QStringLiteral("（无链接）");
        text += QStringLiteral("\n%1　%2").arg(QString::number(rows[i]), shown);
    }
    if (rows.size() > kDeletionRowsListed) text += QStringLiteral("\n……（共%1行）").arg(rows.size());
    return text;
}

}  // namespace qv
