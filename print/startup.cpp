#include "startup.h"

#include "glw/errors.h"
#include "glw/number.h"
#include "open_preview.h"
#include "page_view.h"
#include "preview_window.h"
#include "print_job.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::print {

namespace {

// A job file larger than this is not read into memory: out of memory (7).
constexpr off_t kMaxJobBytes = off_t(256) * 1024 * 1024;

// A file descriptor closed on every way out.
struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) close(fd);
    }
};

// Reads the job file whole and deletes it, before anything looks at what it
// holds. Returns false when the path names no ordinary file (nothing to do,
// nothing to say).
bool readAndDeleteJob(const QString& path, std::string& content) {
    const QByteArray native = path.toLocal8Bit();
    // A file whose name starts with a dot is a hidden file, which does not
    // count as a job file.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (path.mid(slash + 1).startsWith(u'.')) return false;
    FileHandle file;
    // Non-blocking, so that a named pipe given as the path cannot hold the
    // program; it is no ordinary file and is left alone below.
    file.fd = open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP)
            return false;
        raiseError(errorNumberFromErrno(errno));
    }
    struct stat opened {};
    if (fstat(file.fd, &opened) != 0) raiseError(errorNumberFromErrno(errno));
    if (!S_ISREG(opened.st_mode)) return false;

    const bool tooLarge = opened.st_size > kMaxJobBytes;
    if (!tooLarge) {
        content.resize(static_cast<size_t>(opened.st_size));
        size_t got = 0;
        while (true) {
            if (got == content.size()) content.resize(content.size() + 65536);
            const ssize_t n = read(file.fd, content.data() + got, content.size() - got);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) raiseError(errorNumberFromErrno(errno));
            if (n == 0) break;
            got += static_cast<size_t>(n);
            if (static_cast<off_t>(got) > kMaxJobBytes) break;
        }
        content.resize(got);
    }

    // Only the file that was read is deleted: the path must still name it.
    struct stat now {};
    if (stat(native.constData(), &now) != 0 || now.st_dev != opened.st_dev ||
        now.st_ino != opened.st_ino)
        raiseError(kPathFileAccess);
    if (unlink(native.constData()) != 0) raiseError(errorNumberFromErrno(errno));
    if (tooLarge || static_cast<off_t>(content.size()) > kMaxJobBytes) raiseError(kOutOfMemory);
    return true;
}

} // namespace

TakenJob takeJob(const QStringList& arguments) {
    TakenJob taken;
    const QString path = jobPathOf(arguments);
    if (path.isEmpty()) return taken;
    try {
        taken.named = readAndDeleteJob(path, taken.content);
    } catch (...) {
        taken.named = true;
        taken.content = std::string();
        taken.failure = std::current_exception();
    }
    return taken;
}

bool Main(const QStringList& arguments) {
    return Main(takeJob(arguments));
}

bool Main(TakenJob taken) {
    if (!taken.named) return false;
    try {
        if (taken.failure) std::rethrow_exception(taken.failure);
        std::string content = std::move(taken.content);
        Tirage tirage;
        const PrintJob job = parsePrintJob(content);
        content = std::string();
        tirage.TirerASCII(job.document, job.fontName, job.size);
    } catch (const BasicError& e) {
        showErrorBox(e);
        return false;
    } catch (const std::bad_alloc&) {
        showErrorBox(BasicError(kOutOfMemory));
        return false;
    }
    MDIFormApercu* apercu = MDIFormApercu::current();
    return apercu && apercu->isVisible();
}

} // namespace glw::print
