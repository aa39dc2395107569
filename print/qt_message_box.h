// The message service of a Qt Widgets program: every message becomes a
// modal QMessageBox over the active window.
#pragma once

namespace glw::print {

void installMessageBoxHandler();

} // namespace glw::print
