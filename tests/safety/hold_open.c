/* Preloaded into kavelo-convert by the disc-files test: the first time the
 * program opens for writing a file whose name (after the last '/') holds
 * KAVELO_HOLD_OPEN, it writes its pid into KAVELO_HOLD_FILE and waits there
 * until that file is removed. The test so acts at a chosen point of a job
 * (a signal, a file appearing, a full disk) whatever the machine's speed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*OpenFunction)(const char*, int, ...);

static int held = 0;

static void holdAt(const char* path, int flags) {
    const char* part = getenv("KAVELO_HOLD_OPEN");
    const char* file = getenv("KAVELO_HOLD_FILE");
    if (held || !part || !file || (flags & O_ACCMODE) == O_RDONLY) return;
    const char* name = strrchr(path, '/');
    if (!strstr(name ? name + 1 : path, part)) return;
    held = 1;
    FILE* f = fopen(file, "w");
    if (!f) return;
    fprintf(f, "%d\n", (int)getpid());
    fclose(f);
    while (access(file, F_OK) == 0) usleep(10000);
}

/* On a 64-bit system open is the only name; open64 is the same function. */
int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    holdAt(path, flags);
    OpenFunction real;
    void* found = dlsym(RTLD_NEXT, "open");
    memcpy(&real, &found, sizeof real); /* a data pointer to a function pointer */
    return real(path, flags, mode);
}
