// Loaded with LD_PRELOAD, makes vor see a file system without locks (as some
// cluster file systems are): every flock fails with ENOLCK.
#include <cerrno>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
