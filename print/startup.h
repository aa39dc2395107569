// The start-up of folion (the system's Module1, Main): its one argument is the
// path of a print job file, which is read whole, deleted, and the preview
// opens on the text.
#pragma once

#include "print_job.h"

#include <QStringList>

namespace glw::print {

// The program's start: reads and deletes the job file and opens the preview.
// Returns true when the preview is open; false when the program has nothing
// more to do (no usable job file, an error already reported, no printer).
bool Main(const QStringList& arguments);

} // namespace glw::print
