#pragma once

#include <QFont>

namespace qv {

// A CJK-capable face at the 12-pixel size the layouts were measured with.
QFont programFont();

}  // namespace qv
