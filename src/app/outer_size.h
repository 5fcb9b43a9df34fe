#pragma once

#include <QSize>

class QWidget;

namespace qv {

// Gives a top-level window the outer size `outer`, frame included, or less where the screen has less
// room: a window never opens larger than the screen. Before the window is shown its frame is
// unknown, so it starts with that size as its inside and shrinks by the frame the window manager
// turns out to add.
void setOuterSize(QWidget* window, QSize outer);

}  // namespace qv
