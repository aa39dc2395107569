// The start-up of folion (the system's Module1, Main): its one argument is the
// path of a print job file, which is read whole, deleted, and the preview
// opens on the text.
#pragma once

#include "print_job.h"

#include <QStringList>
#include <exception>
#include <string>

namespace glw::print {

// The job file named by the arguments, read whole and deleted before the
// toolkit starts: a folion that cannot reach the display (the toolkit then
// ends the program) leaves no job behind. What went wrong reading it is kept
// and reported by Main, once boxes can be shown.
struct TakenJob {
    bool named = false; // the arguments name an ordinary file (or failed to)
    std::string content;
    std::exception_ptr failure;
};
TakenJob takeJob(const QStringList& arguments);

// The program's start: the job taken, the preview opened.
// Returns true when the preview is open; false when the program has nothing
// more to do (no usable job file, an error already reported, no printer).
bool Main(TakenJob job);
// The same, reading and deleting the job file first.
bool Main(const QStringList& arguments);

} // namespace glw::print
