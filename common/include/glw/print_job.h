// The print job file the print preview (folion) reads, and folion started on
// it: what `glw print` and the main program both do to print a text.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace glw {

// The header "[FONT:SIZE]" folion reads before the text, in Windows-1252.
// Throws BasicError (invalid argument, French text) for an empty font name,
// one holding ":" or "]" or characters outside Windows-1252, or a size not
// greater than 0 and at most 72.
std::string printJobHeader(const std::string& fontUtf8, double points);

// The document as folion reads it: Windows-1252 bytes (a valid UTF-8 text
// holding characters beyond ASCII is converted, its byte-order mark dropped;
// anything else is taken as Windows-1252 already), every line end, LF or a
// lone CR, written CR LF. *unwritable (when given) counts the characters
// Windows-1252 has not, which became "?".
std::string printJobText(std::string_view bytes, size_t* unwritable = nullptr);

// Writes jobBytes (header and text, as folion reads them) into a file of
// this user alone in the temporary folder ($TMPDIR, else /tmp) and starts
// folion (by default the program beside the running one) on it, its
// standard streams on /dev/null. Without untilOnDisplay it does not wait;
// with it, it returns once folion has reached the display (folion says so
// through a descriptor it is handed), and fails when folion ended before.
// Returns folion's process id; 0 on failure, with why (French) in *why, and
// then no job file is left behind.
pid_t startPrintPreview(const std::string& jobBytes, std::string* why,
                        const std::string& folion = {}, bool untilOnDisplay = false);

// The variable naming the descriptor (handed down by startPrintPreview)
// through which folion says that it reached the display.
inline constexpr char kPreviewReadyVariable[] = "GLW_FOLION_READY_FD";

// folion's side, before the toolkit starts: the descriptor named by
// kPreviewReadyVariable (the variable is then removed, and the descriptor
// kept from the programs folion starts), or -1 when there is none.
int takePreviewReadyDescriptor();
// Says "on display" through that descriptor and closes it (-1: nothing).
void announcePreviewReady(int fd);

} // namespace glw
