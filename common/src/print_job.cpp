#include "glw/print_job.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/paths.h"
#include "glw/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace glw {

std::string printJobHeader(const std::string& fontUtf8, double points) {
    if (fontUtf8.empty()) raiseError(kInvalidCall, "le nom de la police est vide");
    if (fontUtf8.find_first_of(":]") != std::string::npos)
        raiseError(kInvalidCall,
                   "le nom de la police ne peut contenir ni « : » ni « ] » : « " + fontUtf8 + " »");
    const std::string name1252 = utf8ToCp1252(fontUtf8);
    if (cp1252ToUtf8(name1252) != fontUtf8)
        raiseError(kInvalidCall, "le nom de la police a des caractères hors de Windows-1252 : « " +
                                     fontUtf8 + " »");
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

namespace {

// A valid UTF-8 text holding at least one character beyond ASCII: a text
// from this system, to be written in Windows-1252. Anything else is taken
// to be in Windows-1252 already.
bool isUtf8BeyondAscii(std::string_view bytes) {
    bool beyond = false;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t more = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            if (i + k >= bytes.size()) return false;
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        beyond = true;
        i += more + 1;
    }
    return beyond;
}

} // namespace

// The document as folion reads it: Windows-1252 bytes (a UTF-8 text is
// converted, its byte-order mark dropped), and every line end, LF or a lone
// CR, written CR LF. `unwritable` counts the characters that Windows-1252
// has not and that became "?".
std::string printJobText(std::string_view bytes, size_t* unwritable) {
    size_t missing = 0;
    std::string text;
    if (isUtf8BeyondAscii(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        for (char32_t cp : utf8ToUtf32(bytes)) {
            const int byte = cp1252FromCodePoint(cp);
            if (byte < 0) ++missing;
            text += byte < 0 ? '?' : static_cast<char>(byte);
        }
    } else {
        text.assign(bytes);
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    if (unwritable) *unwritable = missing;
    return out;
}

namespace {

// The display folion was to use, as the environment names it.
std::string displayNamed() {
    std::string out;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        out += out.empty() ? " (" : ", ";
        out += std::string(name) + "=« " + value + " »";
    }
    return out.empty() ? out : out + ")";
}

} // namespace

pid_t startPrintPreview(const std::string& jobBytes, std::string* why, const std::string& folion,
                        bool untilOnDisplay) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    // Why the temporary folder failed, in the words of the error it is.
    auto folderFailure = [&folder](int err) {
        // A missing name on the way is a missing folder.
        const int number = err == ENOENT ? kPathNotFound : errorNumberFromErrno(err);
        return "dans le dossier temporaire « " + folder + " » : " + errorDescription(number);
    };
    // mkstemps makes the file for this user alone (mode 600), under a name
    // nobody else can have taken.
    std::string job = withFinalSlash(folder) + "glw-print-XXXXXX.txt";
    const int fd = mkstemps(job.data(), 4);
    if (fd < 0) {
        if (why) *why = "impossible de créer le fichier d'impression " + folderFailure(errno);
        return 0;
    }
    struct stat jobStat {};
    fstat(fd, &jobStat);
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
        if (why) *why = "écriture du fichier d'impression impossible " + folderFailure(writeErrno);
        unlink(job.c_str());
        return 0;
    }
    // The job file, if it still is the one written here.
    auto removeJob = [&] {
        struct stat now {};
        if (lstat(job.c_str(), &now) == 0 && now.st_dev == jobStat.st_dev &&
            now.st_ino == jobStat.st_ino)
            unlink(job.c_str());
    };
    int ready[2] = {-1, -1};
    if (untilOnDisplay && pipe2(ready, O_CLOEXEC) != 0) {
        if (why) *why = std::string("impossible de démarrer folion : ") + std::strerror(errno);
        removeJob();
        return 0;
    }
    // folion gets none of the caller's standard streams: `pid=$(glw print f)`
    // returns as soon as glw has answered, not when the preview closes.
    pid_t pid = startProcess(
        folion.empty() ? executableFolder() + "folion" : folion, {job}, why, StandardStreams::Null,
        untilOnDisplay ? HandedDescriptor{ready[1], kPreviewReadyVariable} : HandedDescriptor{});
    if (untilOnDisplay) {
        close(ready[1]);
        // One byte once folion is on the display; the end of the pipe when
        // it ended before (Qt aborts a program that cannot reach it).
        char byte = 0;
        ssize_t n = 0;
        if (pid != 0) {
            do {
                n = read(ready[0], &byte, 1);
            } while (n < 0 && errno == EINTR);
        }
        close(ready[0]);
        if (pid != 0 && n != 1) {
            if (why)
                *why = "l'aperçu (folion) n'a pas pu s'ouvrir : il s'est arrêté avant "
                       "d'atteindre l'affichage graphique" +
                       displayNamed() +
                       " ; vérifiez que cet affichage existe et accepte vos fenêtres";
            pid = 0;
        }
    }
    // folion deletes the job file; nobody will if it did not start.
    if (pid == 0) removeJob();
    return pid;
}

int takePreviewReadyDescriptor() {
    const char* value = std::getenv(kPreviewReadyVariable);
    if (!value) return -1;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    const bool valid = end != value && *end == '\0' && fd > 2 && fd < 1024;
    unsetenv(kPreviewReadyVariable);
    if (!valid || fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) != 0) return -1;
    return static_cast<int>(fd);
}

void announcePreviewReady(int fd) {
    if (fd < 0) return;
    const char byte = 1;
    ssize_t n;
    do {
        n = write(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
}

} // namespace glw
