#include "temporary_folder.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace glw::app {

namespace {

// $XDG_RUNTIME_DIR when it names a folder of this user, else the system's
// temporary folder ($TMPDIR, else /tmp).
QString baseFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
        ::stat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::getuid())
        return runtime;
    return QDir::tempPath();
}

} // namespace

TemporaryFolder::TemporaryFolder() {
    make();
}

TemporaryFolder::~TemporaryFolder() {
    // A link or another's folder put in its place is not ours to empty.
    if (dir_ && !isOurFolder()) dir_->setAutoRemove(false);
}

void TemporaryFolder::make() {
    if (dir_) {
        // Our folder opened to others goes with what it holds; whatever else
        // stands at its name stays.
        if (isOurFolder())
            dir_->remove();
        else
            dir_->setAutoRemove(false);
    }
    // mkdtemp: a fresh name, mode 0700.
    dir_ = std::make_unique<QTemporaryDir>(baseFolder() + QStringLiteral("/glyphwright-XXXXXX"));
    if (!dir_->isValid()) dir_.reset();
}

bool TemporaryFolder::isOurFolder(bool privateToo) const {
    struct stat st {};
    return dir_ && ::lstat(QFile::encodeName(dir_->path()).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (!privateToo || (st.st_mode & 077) == 0);
}

QString TemporaryFolder::path() {
    if (!isOurFolder(true)) make();
    return dir_ ? dir_->path() : QString();
}

} // namespace glw::app
