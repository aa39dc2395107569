// The main program's private folder for temporary files: made at start in
// $XDG_RUNTIME_DIR (else the system's temporary folder), readable by this
// user alone (0700), removed with what it holds at the end, and made again
// when it vanished while the program runs (a cleaner of /tmp, a user), so
// that what needs it goes on working without a restart.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace glw::app {

class TemporaryFolder {
public:
    TemporaryFolder();
    // Removes the folder and what it holds; a link standing where it was is
    // left alone, and nothing a link inside names is touched.
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // The folder (without a final "/"), made again when it is no longer
    // this user's folder at its place; empty when none can be made.
    QString path();

private:
    void make();
    // A folder (not a link) of this user stands at its name; privateToo:
    // and no one else may enter it.
    bool isOurFolder(bool privateToo = false) const;

    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace glw::app
