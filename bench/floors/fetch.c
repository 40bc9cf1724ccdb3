/* The floor for a download: libcurl fetching URL into memory, with the
 * proxy and CA settings of the environment, as the program's own HTTP
 * service does. A fresh handle per run (no kept connection), the time of the
 * transfer alone. Prints one figure per run, in ms:
 *   floor-fetch URL [RUNS]
 */
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
  char *data;
  size_t size;
  size_t room;
} Buffer;

static size_t on_data(char *chunk, size_t one, size_t count, void *user) {
  Buffer *buffer = user;
  size_t n = one * count;
  if (buffer->size + n > buffer->room) {
    size_t room = buffer->room ? buffer->room : 1 << 16;
    while (room < buffer->size + n) room *= 2;
    char *grown = realloc(buffer->data, room);
    if (!grown) return 0;
    buffer->data = grown;
    buffer->room = room;
  }
  memcpy(buffer->data + buffer->size, chunk, n);
  buffer->size += n;
  return n;
}

static double now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s URL [RUNS]\n", argv[0]);
    return 2;
  }
  int runs = argc > 2 ? atoi(argv[2]) : 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (int run = 0; run < runs; run++) {
    Buffer buffer = {0};
    double start = now_ms();
    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    double ms = now_ms() - start;
    if (code != CURLE_OK || status != 200) {
      fprintf(stderr, "fetch failed: %s, status %ld\n", curl_easy_strerror(code), status);
      return 1;
    }
    printf("%.2f %zu\n", ms, buffer.size);
    free(buffer.data);
  }
  curl_global_cleanup();
  return 0;
}
