// Files the installer writes and the uninstaller deletes, reached through an
// open folder so that no name inside it is ever followed as a link.
//
// Setup often runs as root in folders other people may write to (a user's
// desktop, an installation folder under /home): a link planted at a name the
// installation writes must be replaced, never written through, and a link the
// uninstallation meets must be removed, never followed. So every name is
// opened relative to its folder's descriptor with O_NOFOLLOW; a file is
// written under a fresh name (O_CREAT|O_EXCL) and renamed over its own, which
// replaces whatever stood there (a link, a file of another mode) without
// touching what it named. The path leading to the first folder is the one the
// user chose or the system names, and is taken as it stands.
//
// glw::OutputFile is not used here on purpose: it keeps a symlinked target a
// link and writes the file it names, which is right for a user's own output
// and wrong for a name someone else may have planted.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace glw::setup {

// What stands at a name, links not followed.
enum class Kind { Missing, File, Link, Folder, Other };

class OpenFolder {
public:
    // Opens the folder at path (absolute, links on the way followed). Throws
    // BasicError 76 naming the path when it is not a folder that can be opened.
    static OpenFolder open(const std::string& path);
    // Opens the folder at path, creating every missing folder, the outermost
    // first; each folder made is passed to made (with its final "/").
    static OpenFolder create(const std::string& path,
                             const std::function<void(const std::string&)>& made = {});

    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    int fd() const { return fd_; }
    // The path with a final "/".
    const std::string& path() const { return path_; }

    // What stands at name (one component), links not followed; st when given
    // gets its lstat.
    Kind kind(const std::string& name, struct stat* st = nullptr) const;

    // The sub-folder name, never through a link. With create, a missing one
    // is made (mode 0755) and a link standing there is replaced by a folder;
    // *made tells whether a folder was made. Throws BasicError (76 when
    // something else stands there or it cannot be made).
    OpenFolder sub(const std::string& name, bool create, bool* made = nullptr) const;
    // The folder at a relative path ("a/b/"), each part opened without
    // following a link; none when a part is missing, a link or not a folder.
    std::optional<OpenFolder> reach(const std::string& relative) const;

    // Puts bytes at name with mode, replacing whatever stood there (a link is
    // replaced, not followed). Throws BasicError naming the file.
    void write(const std::string& name, std::string_view bytes, mode_t mode) const;
    // Copies the file source (links followed: the product's own file) to name,
    // with the source's permission bits, as write does.
    void copy(const std::string& source, const std::string& name) const;
    // Creates name afresh for writing (a link or file standing there is
    // removed first; O_EXCL|O_NOFOLLOW): the descriptor, owned by the caller.
    int createFresh(const std::string& name, mode_t mode) const;

    // Every name the folder holds ("." and ".." left out), sorted.
    std::vector<std::string> names() const;

    // Deletes name when it is a regular file (not a link) owned by owner;
    // true when it was deleted.
    bool removeFile(const std::string& name, uid_t owner) const;
    // Removes the folder name when it is empty, or the link name itself when
    // one stands there (what it names is untouched); true when gone.
    bool removeFolderOrLink(const std::string& name) const;

private:
    OpenFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    [[noreturn]] void fail(int err, const std::string& name) const;

    int fd_ = -1;
    std::string path_;
};

// True when name is one plain path component (not empty, ".", ".." nor
// holding "/").
bool isPlainName(std::string_view name);

} // namespace glw::setup
