#include "glw/print_job.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/paths.h"
#include "glw/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace glw {

std::string printJobHeader(const std::string& fontUtf8, double points) {
    if (fontUtf8.empty()) raiseError(kInvalidCall, "le nom de la police est vide");
    if (fontUtf8.find_first_of(":]") != std::string::npos)
        raiseError(kInvalidCall,
                   "le nom de la police ne peut contenir ni « : » ni « ] » : « " + fontUtf8 + " »");
    const std::string name1252 = utf8ToCp1252(fontUtf8);
    if (cp1252ToUtf8(name1252) != fontUtf8)
        raiseError(kInvalidCall,
                   "le nom de la police a des caractères hors de Windows-1252 : « " + fontUtf8 + " »");
    if (!(points > 0 && points <= 72)) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", points);
        raiseError(kInvalidCall,
                   std::string("la taille doit être plus grande que 0 et au plus 72 : « ") + shown +
                       " »");
    }
    char number[32];
    std::snprintf(number, sizeof number, "%g", points);
    return "[" + name1252 + ":" + number + "]";
}

pid_t startPrintPreview(const std::string& jobBytes, std::string* why, const std::string& folion) {
    const char* tmp = std::getenv("TMPDIR");
    // mkstemps makes the file for this user alone (mode 600), under a name
    // nobody else can have taken.
    std::string job = withFinalSlash(tmp && *tmp ? tmp : "/tmp") + "glw-print-XXXXXX.txt";
    const int fd = mkstemps(job.data(), 4);
    if (fd < 0) {
        if (why)
            *why = std::string("impossible de créer le fichier d'impression : ") +
                   std::strerror(errno);
        return 0;
    }
    size_t written = 0;
    int writeErrno = 0;
    while (written < jobBytes.size()) {
        const ssize_t n = write(fd, jobBytes.data() + written, jobBytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeErrno = n < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && !writeErrno) writeErrno = errno;
    if (written != jobBytes.size() || writeErrno) {
        if (why)
            *why = std::string("écriture du fichier d'impression impossible : ") +
                   std::strerror(writeErrno);
        unlink(job.c_str());
        return 0;
    }
    const pid_t pid = startProcess(folion.empty() ? executableFolder() + "folion" : folion, {job}, why);
    // folion deletes the job file; nobody will if it did not start.
    if (pid == 0) unlink(job.c_str());
    return pid;
}

} // namespace glw
