#pragma once

#include <QList>
#include <QString>

namespace qv {

class TaskTable;

// The one question a deletion asks: the serial and the address of each selected task (a long
// address shortened in its middle), the first 15 listed and the rest counted.
QString deletionQuestion(const TaskTable& table, const QList<int>& rows);

}  // namespace qv
