/* Preloaded into a program under test (LD_PRELOAD) to give it the computer
 * name of $GLW_FAKE_HOSTNAME; the value "!fail" makes gethostname fail.
 * Without the variable the real name is given. Behaves like glibc: a name
 * longer than the buffer is cut and reported as ENAMETOOLONG. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int gethostname(char* name, size_t len) {
    const char* fake = getenv("GLW_FAKE_HOSTNAME");
    if (!fake) {
        int (*real)(char*, size_t) = (int (*)(char*, size_t))dlsym(RTLD_NEXT, "gethostname");
        return real ? real(name, len) : -1;
    }
    if (strcmp(fake, "!fail") == 0) {
        /* What a failing call leaves in the buffer must not be used. */
        memset(name, '?', len);
        errno = EINVAL;
        return -1;
    }
    const size_t n = strlen(fake);
    if (n + 1 > len) {
        memcpy(name, fake, len);
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(name, fake, n + 1);
    return 0;
}
