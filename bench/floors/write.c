/* The floor for saving: write() of SIZE bytes of a fixed pattern to a new
 * file in FOLDER, then close; the file is removed afterwards. Prints the time
 * of open + write + close in ms, one line per run:
 *   floor-write FOLDER SIZE [RUNS]
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s FOLDER SIZE [RUNS]\n", argv[0]);
    return 2;
  }
  size_t size = strtoull(argv[2], NULL, 10);
  int runs = argc > 3 ? atoi(argv[3]) : 1;
  unsigned char *bytes = malloc(size ? size : 1);
  if (!bytes) return 1;
  for (size_t i = 0; i < size; i++) bytes[i] = (unsigned char)((i * 31 + (i >> 8)) & 255);
  char path[4096];
  snprintf(path, sizeof path, "%s/floor-write-%d.bin", argv[1], (int)getpid());
  for (int run = 0; run < runs; run++) {
    double start = now_ms();
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      perror(path);
      return 1;
    }
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(fd, bytes + done, size - done);
      if (n < 0) {
        perror("write");
        return 1;
      }
      done += (size_t)n;
    }
    if (close(fd) != 0) {
      perror("close");
      return 1;
    }
    double ms = now_ms() - start;
    unlink(path);
    printf("%.2f\n", ms);
  }
  free(bytes);
  return 0;
}
