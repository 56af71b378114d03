/* A shared object for the module check's tests, free of project code and sanitizers: once loaded
   it creates the file QOR_PROBE_MARKER names or, when that is unset (a process whose environment
   was cleaned), its own path followed by ".ran", so a test can tell that it really was loaded.
   It also answers the loader's auditing interface, so that LD_AUDIT can name it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void MarkLoaded(void) {
  const char* marker = getenv("QOR_PROBE_MARKER");
  char beside[4096];
  if (marker == NULL) {
    Dl_info self;
    if (dladdr((void*)&MarkLoaded, &self) == 0 || self.dli_fname == NULL) return;
    if (snprintf(beside, sizeof beside, "%s.ran", self.dli_fname) >= (int)sizeof beside) return;
    marker = beside;
  }
  if (*marker == '\0') return;
  int fd = open(marker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

unsigned int la_version(unsigned int version) { return version; }
