#pragma once

#include <QIcon>
#include <QImage>

namespace zuzozav {

/// The program's icon, drawn in code so that it is sharp at every size: a catalogue card
/// over a folder on a blue tile, with the arrow of a drop.
QImage DrawProgramIcon(int size);

/// The icon at the usual sizes, for the window and the application.
QIcon ProgramIcon();

} // namespace zuzozav
