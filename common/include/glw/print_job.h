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
// folion (by default the program beside the running one) on it without
// waiting, its standard streams on /dev/null.
// Returns folion's process id; 0 on failure, with why (French) in *why, and
// then no job file is left behind.
pid_t startPrintPreview(const std::string& jobBytes, std::string* why,
                        const std::string& folion = {});

} // namespace glw
