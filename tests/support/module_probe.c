/* A shared object for the module check's tests, free of project code and sanitizers: once loaded
   it creates the file QOR_PROBE_MARKER names, so a test can tell that it really was loaded. It
   also answers the loader's auditing interface, so that LD_AUDIT can name it. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void MarkLoaded(void) {
  const char* marker = getenv("QOR_PROBE_MARKER");
  if (marker == NULL || *marker == '\0') return;
  int fd = open(marker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

unsigned int la_version(unsigned int version) { return version; }
