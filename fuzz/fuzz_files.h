// Scratch files for the targets whose reader takes a path: a folder of this
// process in /dev/shm (memory, no disk), emptied and removed at exit.
#pragma once

#include "glw/messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace glw::fuzz {

// Removes every file of a folder (not the folder itself).
inline void emptyFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
}

class Scratch {
public:
    Scratch() : folder_("/dev/shm/glw-fuzz-" + std::to_string(::getpid())) {
        ::mkdir(folder_.c_str(), 0700);
        // The readers' refusals go to message boxes: silent here.
        setMessageHandler([](int, int buttons, const std::string&, const std::string&) {
            return buttons == kButtonsYesNo ? kAnswerNo : kAnswerOk;
        });
    }
    ~Scratch() {
        emptyFolder(folder_);
        ::rmdir(folder_.c_str());
    }
    const std::string& folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    // Writes the bytes as the file name in the folder; its path.
    std::string write(const std::string& name, const uint8_t* data, size_t size) const {
        const std::string p = path(name);
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
        if (std::fclose(f) != 0) std::abort();
        return p;
    }

private:
    std::string folder_;
};

// One per process; removed by the atexit of its static destructor.
inline Scratch& scratch() {
    static Scratch s;
    return s;
}

} // namespace glw::fuzz
