// Stands in for a program the suite starts: writes the arguments it gets,
// one a line, to $GLW_ARGS_FILE. With $GLW_ARGS_HOLD set it then also writes
// where its standard input, output and error lead ("fd0=/dev/null", ...)
// and keeps running until the file $GLW_ARGS_HOLD exists (a minute at most),
// as a window would until the user closes it. Like folion, it writes one
// byte to the descriptor $GLW_FOLION_READY_FD names, when it is set.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* file = std::getenv("GLW_ARGS_FILE");
    if (!file) return 2;
    const char* hold = std::getenv("GLW_ARGS_HOLD");
    const std::string partial = std::string(file) + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return 3;
    for (int i = 0; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    for (int fd = 0; hold && fd < 3; ++fd) {
        char target[512] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        std::fprintf(out, "fd%d=%s\n", fd, n > 0 ? target : "(closed)");
    }
    std::fclose(out);
    // Seen whole or not at all by whoever waits for it.
    if (std::rename(partial.c_str(), file) != 0) return 3;
    // As folion does once on the display, for whoever waits for that.
    if (const char* ready = std::getenv("GLW_FOLION_READY_FD")) {
        const int fd = std::atoi(ready);
        if (fd > 2 && write(fd, "\1", 1) == 1) close(fd);
    }
    for (int i = 0; hold && i < 600 && access(hold, F_OK) != 0; ++i)
        usleep(100000);
    return 0;
}
