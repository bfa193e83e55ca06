// Preloaded into the program for tests of a slow disk: every write and flush to a file of the
// progress store (a path holding "progress.db") first waits DREVIK_SLOW_WRITES_MS milliseconds.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

// The /proc link gives the path of the open file, and the substring match also takes in files
// beside the store, such as "progress.db-wal". A link that can't be read counts as not the store.
static int is_store(int fd) {
  char link[64];
  char target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) {
    return 0;
  }
  // readlink adds no terminator, so one byte of the buffer was kept back for it.
  target[n] = '\0';
  return strstr(target, "progress.db") != NULL;
}

static void wait_if_store(int fd) {
  if (!is_store(fd)) {
    return;
  }
  const char* text = getenv("DREVIK_SLOW_WRITES_MS");
  const long ms = text != NULL ? atol(text) : 30;
  // The nanosecond part has to stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, NULL);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int fd, const void* buf, size_t count,
                                                        off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (real == NULL) {
    void* found = dlsym(RTLD_NEXT, "pwrite64");
    // RTLD_NEXT looks past this library, so the call can't come back here; memcpy avoids a pointer
    // cast that ISO C leaves undefined.
    memcpy(&real, &found, sizeof real);
  }
  wait_if_store(fd);
  return real(fd, buf, count, offset);
}

__attribute__((visibility("default"))) int fsync(int fd) {
  static int (*real)(int);
  if (real == NULL) {
    void* found = dlsym(RTLD_NEXT, "fsync");
    memcpy(&real, &found, sizeof real);
  }
  wait_if_store(fd);
  return real(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd) {
  static int (*real)(int);
  if (real == NULL) {
    void* found = dlsym(RTLD_NEXT, "fdatasync");
    memcpy(&real, &found, sizeof real);
  }
  wait_if_store(fd);
  return real(fd);
}
