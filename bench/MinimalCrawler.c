// SPDX-License-Identifier: MIT
// The least a program can do to put a tree under inotify watches: open each directory, watch it through
// /proc/self/fd, list it with getdents64, close it. No paths kept, no events read. A floor for the
// registration benchmark, not a watcher. Prints "Watches established." on standard error when done, then
// waits to be ended, as inotifywait does.
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

struct dirent64_raw
{
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

static int g_inotify;
static long g_watched;

static void crawl(int parent, const char* name)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (inotify_add_watch(g_inotify, path, IN_CREATE | IN_DELETE | IN_MOVE | IN_MODIFY | IN_ATTRIB) >= 0) {
        ++g_watched;
    }
    static _Alignas(8) char buffer[32768];
    // Subdirectories are collected first: the static buffer is reused by the recursion.
    size_t count = 0, capacity = 16;
    char** children = malloc(capacity * sizeof *children);
    long n;
    while ((n = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
        for (long offset = 0; offset < n;) {
            struct dirent64_raw* entry = (struct dirent64_raw*)(buffer + offset);
            offset += entry->d_reclen;
            if (entry->d_type != DT_DIR || strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            if (count == capacity) {
                capacity *= 2;
                children = realloc(children, capacity * sizeof *children);
            }
            children[count++] = strdup(entry->d_name);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        crawl(fd, children[i]);
        free(children[i]);
    }
    free(children);
    close(fd);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    g_inotify = inotify_init1(IN_CLOEXEC);
    if (g_inotify < 0) {
        perror("inotify_init1");
        return 1;
    }
    crawl(AT_FDCWD, argv[1]);
    fprintf(stderr, "Watches established. (%ld)\n", g_watched);
    pause();
    return 0;
}
