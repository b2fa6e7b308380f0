/*
 * What the C test programs share: a check that ends the program with the
 * failing line, text copying that never overruns, and waiting (up to a
 * generous 30 s) on a counter or value that callbacks change under a mutex,
 * writing and comparing files, and a client of the loopback service.
 * Plain C; every function is static so each program gets its own copy.
 */
#ifndef KANDRO_MOBILE_TESTSUPPORT_C_HOST_SUPPORT_H
#define KANDRO_MOBILE_TESTSUPPORT_C_HOST_SUPPORT_H

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sdk/mobile/kandro.h"

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      exit(1);                                                                 \
    }                                                                          \
  } while (0)

/* src (NULL reads as "") into dst, cut to fit and always terminated. */
static inline void copyText(char* dst, size_t size, const char* src) {
  size_t n = src ? strlen(src) : 0;
  if (n >= size) n = size - 1;
  if (n > 0) memcpy(dst, src, n);
  dst[n] = '\0';
}

static inline struct timespec waitDeadline(void) {
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 30;
  return deadline;
}

/* 1 once *counter reaches want, 0 when the time is up. */
static inline int waitCount(pthread_mutex_t* mu, pthread_cond_t* cv, const int* counter, int want) {
  struct timespec deadline = waitDeadline();
  int ok = 1;
  pthread_mutex_lock(mu);
  while (*counter < want) {
    if (pthread_cond_timedwait(cv, mu, &deadline) != 0 && *counter < want) {
      ok = 0;
      break;
    }
  }
  pthread_mutex_unlock(mu);
  return ok;
}

/* 1 once *value equals want, 0 when the time is up. */
static inline int waitValue(pthread_mutex_t* mu, pthread_cond_t* cv, const long long* value,
                            long long want) {
  struct timespec deadline = waitDeadline();
  int ok = 1;
  pthread_mutex_lock(mu);
  while (*value != want) {
    if (pthread_cond_timedwait(cv, mu, &deadline) != 0 && *value != want) {
      ok = 0;
      break;
    }
  }
  pthread_mutex_unlock(mu);
  return ok;
}

/* Writes `size` bytes of a fixed pattern to path. */
static inline void writePattern(const char* path, int size) {
  FILE* f = fopen(path, "wb");
  CHECK(f != NULL);
  for (int i = 0; i < size; ++i) fputc((i * 7 + i / 256) & 0xFF, f);
  CHECK(fclose(f) == 0);
}

/* 1 when the two files hold the same bytes. */
static inline int sameFile(const char* a, const char* b) {
  FILE* fa = fopen(a, "rb");
  FILE* fb = fopen(b, "rb");
  int same = fa != NULL && fb != NULL;
  while (same) {
    int ca = fgetc(fa), cb = fgetc(fb);
    if (ca != cb) same = 0;
    if (ca == EOF || cb == EOF) break;
  }
  if (fa) fclose(fa);
  if (fb) fclose(fb);
  return same;
}

/* A client of the loopback service at addr (WebSocket, self-signed
 * certificate accepted) that downloads into `downloads`; 0 on failure. */
static inline unsigned long long newDownloadingClient(const char* addr, const char* token,
                                                      const char* downloads) {
  char config[1024];
  snprintf(config, sizeof config,
           "{\"addr\":\"%s\",\"token\":\"%s\",\"mode\":\"ws\",\"insecure\":true,"
           "\"download_dir\":\"%s\"}",
           addr, token, downloads);
  return Kandro_NewClient(config);
}

#endif
