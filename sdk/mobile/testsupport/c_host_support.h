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

/* enter(), leave() and waitFor() for a program's inbox type T, which holds
 * `mu` and `cv`; the remaining arguments are the program's inboxes. Every
 * callback gets back one of them as its context: enter() checks that and
 * locks it, leave() wakes the waiters and unlocks. */
#define C_HOST_INBOX_ACCESS(T, ...)                                                     \
  static inline T* enter(void* ctx) {                                                   \
    T* in = (T*)ctx;                                                                    \
    T* const known[] = {__VA_ARGS__};                                                   \
    int mine = 0;                                                                       \
    for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i) mine |= known[i] == in; \
    if (!mine) {                                                                        \
      fprintf(stderr, "unexpected context %p\n", ctx);                                  \
      exit(1);                                                                          \
    }                                                                                   \
    pthread_mutex_lock(&in->mu);                                                        \
    return in;                                                                          \
  }                                                                                     \
  static inline void leave(T* in) {                                                     \
    pthread_cond_broadcast(&in->cv);                                                    \
    pthread_mutex_unlock(&in->mu);                                                      \
  }                                                                                     \
  static inline int waitFor(T* in, const int* counter, int want) {                      \
    return waitCount(&in->mu, &in->cv, counter, want);                                  \
  }

/* 1 when the string the SDK returned equals want; frees it either way. */
static inline int takenTextIs(char* s, const char* want) {
  int same = s != NULL && strcmp(s, want) == 0;
  Kandro_FreeString(s);
  return same;
}

/* 1 when the string the SDK returned starts with prefix; frees it. */
static inline int takenTextStarts(char* s, const char* prefix) {
  int same = s != NULL && strncmp(s, prefix, strlen(prefix)) == 0;
  Kandro_FreeString(s);
  return same;
}

/* The string value of "key" in a flat JSON document without escapes, copied
 * into out (cut to fit); 1, or 0 with out "" when the key is absent. */
static inline int jsonText(const char* doc, const char* key, char* out, size_t size) {
  char pattern[64];
  snprintf(pattern, sizeof pattern, "\"%s\":\"", key);
  out[0] = '\0';
  const char* at = strstr(doc, pattern);
  if (at == NULL) return 0;
  at += strlen(pattern);
  const char* end = strchr(at, '"');
  if (end == NULL) return 0;
  size_t n = (size_t)(end - at);
  if (n >= size) n = size - 1;
  memcpy(out, at, n);
  out[n] = '\0';
  return 1;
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
