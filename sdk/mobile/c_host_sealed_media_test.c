/*
 * A C program as an application would be: alice sends bob a photo in their
 * end-to-end encrypted chat, learns its sealed-media block from the sent
 * callback, bob downloads and opens it from the block his message carried,
 * and alice forwards it without uploading it again, all through the C
 * interface against the loopback service. Compiled as C, linked to the
 * static library.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "sdk/mobile/kandro.h"
#include "sdk/mobile/testsupport/c_host_support.h"
#include "sdk/mobile/testsupport/sealed_service_for_c.h"

enum { kDoc = 8192, kFileSize = 300000 };

static const char* kFileID = "5f0c2d7e-8a41-4b6f-9c3e-1d2a7b9e4f60";

/* What one client heard. Every field is guarded by mu. */
typedef struct {
  pthread_mutex_t mu;
  pthread_cond_t cv;
  int connects;
  int sent;
  char sentDoc[4][kDoc];
  int events;
  char eventDoc[kDoc];
  int received;
  char recvName[256], recvPath[1024];
} inbox;

static inbox inboxA, inboxB;

C_HOST_INBOX_ACCESS(inbox, &inboxA, &inboxB)

static void onConnect(void* ctx) {
  inbox* in = enter(ctx);
  in->connects++;
  leave(in);
}

static void onSealedMediaSent(char* doc, void* ctx) {
  inbox* in = enter(ctx);
  if (in->sent < 4) copyText(in->sentDoc[in->sent], kDoc, doc);
  in->sent++;
  leave(in);
}

static void onMessageEvent(char* doc, void* ctx) {
  inbox* in = enter(ctx);
  if (strstr(doc, "\"kind\":\"media\"") != NULL) {
    copyText(in->eventDoc, sizeof in->eventDoc, doc);
    in->events++;
  }
  leave(in);
}

static void onFileRecv(char* id, char* name, char* path, void* ctx) {
  (void)id;
  inbox* in = enter(ctx);
  copyText(in->recvName, sizeof in->recvName, name);
  copyText(in->recvPath, sizeof in->recvPath, path);
  in->received++;
  leave(in);
}

/* The JSON object that follows `key` in doc (strings skipped whole), copied
 * into out; 0 when there is none. */
static int objectAfter(const char* doc, const char* key, char* out, size_t size) {
  const char* at = strstr(doc, key);
  if (at == NULL) return 0;
  at += strlen(key);
  if (*at != '{') return 0;
  int depth = 0, inString = 0;
  for (const char* p = at; *p; ++p) {
    if (inString) {
      if (*p == '\\' && p[1]) {
        ++p;
      } else if (*p == '"') {
        inString = 0;
      }
      continue;
    }
    if (*p == '"') inString = 1;
    if (*p == '{') depth++;
    if (*p == '}' && --depth == 0) {
      size_t n = (size_t)(p - at + 1);
      if (n >= size) return 0;
      memcpy(out, at, n);
      out[n] = '\0';
      return 1;
    }
  }
  return 0;
}

int main(void) {
  pthread_mutex_init(&inboxA.mu, NULL);
  pthread_cond_init(&inboxA.cv, NULL);
  pthread_mutex_init(&inboxB.mu, NULL);
  pthread_cond_init(&inboxB.cv, NULL);

  char work[] = "/tmp/kandro-c-sealed-XXXXXX";
  CHECK(mkdtemp(work) != NULL);
  char src[512], downA[512], downB[512];
  snprintf(src, sizeof src, "%s/photo.jpg", work);
  snprintf(downA, sizeof downA, "%s/a", work);
  snprintf(downB, sizeof downB, "%s/b", work);
  writePattern(src, kFileSize);

  /* Unknown handles: failure values, nothing stored. */
  CHECK(Kandro_DownloadSealedMedia(987654, "{}") == -1);
  CHECK(Kandro_ForwardMedia(987654, "bob", "{\"media\":{}}") == NULL);
  Kandro_SetOnSealedMediaSent(987654, onSealedMediaSent, &inboxA);

  CHECK(kandro_sealed_service_start() == 0);
  const char* addr = kandro_sealed_service_ws_addr();
  unsigned long long a = newDownloadingClient(addr, "tok-a", downA);
  unsigned long long b = newDownloadingClient(addr, "tok-b", downB);
  CHECK(a != 0 && b != 0);
  CHECK(kandro_sealed_enable_e2ee(a, "alice") == 0);
  CHECK(kandro_sealed_enable_e2ee(b, "bob") == 0);
  Kandro_SetOnConnect(a, onConnect, &inboxA);
  Kandro_SetOnConnect(b, onConnect, &inboxB);
  Kandro_SetOnSealedMediaSent(a, onSealedMediaSent, &inboxA);
  Kandro_SetOnMessageEvent(b, onMessageEvent, &inboxB);
  Kandro_SetOnFileReceived(b, onFileRecv, &inboxB);
  CHECK(Kandro_Connect(a) == 0);
  CHECK(Kandro_Connect(b) == 0);
  CHECK(kandro_sealed_wait_ready(a) == 1);
  CHECK(kandro_sealed_wait_ready(b) == 1);
  CHECK(kandro_sealed_wait_peer(a, "bob") == 1);
  CHECK(kandro_sealed_wait_peer(b, "alice") == 1);

  /* The photo goes sealed; alice learns its block, bob gets it in his
   * message. */
  char meta[256];
  snprintf(meta, sizeof meta, "{\"file_id\":\"%s\",\"type\":\"photo\"}", kFileID);
  CHECK(Kandro_SendMedia(a, "bob", src, meta) == 0);
  CHECK(waitFor(&inboxA, &inboxA.sent, 1));
  char head[256];
  snprintf(head, sizeof head, "{\"peer\":\"bob\",\"message_id\":\"%s\",\"body\":{\"media\":{",
           kFileID);
  pthread_mutex_lock(&inboxA.mu);
  CHECK(strncmp(inboxA.sentDoc[0], head, strlen(head)) == 0);
  CHECK(strstr(inboxA.sentDoc[0], "\"key\":\"") != NULL);
  pthread_mutex_unlock(&inboxA.mu);

  CHECK(waitFor(&inboxB, &inboxB.events, 1));
  static char block[kDoc];
  pthread_mutex_lock(&inboxB.mu);
  CHECK(objectAfter(inboxB.eventDoc, "\"body\":{\"media\":", block, sizeof block));
  pthread_mutex_unlock(&inboxB.mu);
  CHECK(strstr(block, "\"name\":\"photo.jpg\"") != NULL);

  /* bob opens it byte-exact under its name. */
  CHECK(Kandro_DownloadSealedMedia(b, block) == 0);
  CHECK(waitFor(&inboxB, &inboxB.received, 1));
  char want[600];
  snprintf(want, sizeof want, "%s/photo.jpg", downB);
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxB.recvName, "photo.jpg") == 0);
  CHECK(strcmp(inboxB.recvPath, want) == 0);
  pthread_mutex_unlock(&inboxB.mu);
  CHECK(sameFile(src, want));

  /* A block whose key is cut is refused before anything is requested. */
  CHECK(Kandro_DownloadSealedMedia(b, "{\"file_id\":\"x\",\"type\":\"photo\",\"key\":\"AAAA\"}") ==
        -1);

  /* A forward into the encrypted chat reuses the stored copy under a new
   * message id; carol never published keys, so her chat needs a new upload. */
  static char forward[kDoc + 32];
  snprintf(forward, sizeof forward, "{\"media\":%s}", block);
  char* id = Kandro_ForwardMedia(a, "bob", forward);
  CHECK(id != NULL && strlen(id) == 36 && strcmp(id, kFileID) != 0);
  CHECK(waitFor(&inboxA, &inboxA.sent, 2));
  snprintf(head, sizeof head, "{\"peer\":\"bob\",\"message_id\":\"%s\",\"body\":{\"media\":{", id);
  pthread_mutex_lock(&inboxA.mu);
  CHECK(strncmp(inboxA.sentDoc[1], head, strlen(head)) == 0);
  pthread_mutex_unlock(&inboxA.mu);
  Kandro_FreeString(id);
  char* again = Kandro_ForwardMedia(a, "carol", forward);
  CHECK(again != NULL && again[0] == '\0');
  Kandro_FreeString(again);

  Kandro_Close(a);
  Kandro_Close(b);
  kandro_sealed_service_stop();
  unlink(want);
  unlink(src);
  rmdir(downA);
  rmdir(downB);
  rmdir(work);
  printf("sealed media C host test passed\n");
  return 0;
}
