/*
 * A C program as an application would be: alice makes an encrypted group
 * with bob and a plain one, both send and receive group messages and typing,
 * alice renames the encrypted group's card, and every group notice they get
 * is compared byte for byte, all through the C interface against the
 * loopback service. Compiled as C, linked to the static library. The first
 * two encrypted-group requests of the process, on two handles, get the ids
 * e2eg-1 and e2eg-2.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sdk/mobile/kandro.h"
#include "sdk/mobile/testsupport/c_host_support.h"
#include "sdk/mobile/testsupport/groups_service_for_c.h"

enum { kDoc = 4096, kDocs = 64 };

/* The notices one client heard. Every field is guarded by mu. */
typedef struct {
  pthread_mutex_t mu;
  pthread_cond_t cv;
  int count;
  char docs[kDocs][kDoc];
} inbox;

static inbox inboxA, inboxB;

static void onGroup(char* doc, void* ctx) {
  inbox* in = (inbox*)ctx;
  CHECK(in == &inboxA || in == &inboxB);
  pthread_mutex_lock(&in->mu);
  if (in->count < kDocs) copyText(in->docs[in->count], kDoc, doc);
  in->count++;
  pthread_cond_broadcast(&in->cv);
  pthread_mutex_unlock(&in->mu);
}

/* Waits for a notice holding `part` and copies it to out; 1, or 0 when none
 * came in time. */
static int waitNotice(inbox* in, const char* part, char* out) {
  struct timespec deadline = waitDeadline();
  int found = 0;
  pthread_mutex_lock(&in->mu);
  while (!found) {
    for (int i = 0; i < in->count && i < kDocs; i++) {
      if (strstr(in->docs[i], part) != NULL) {
        copyText(out, kDoc, in->docs[i]);
        found = 1;
        break;
      }
    }
    if (!found && pthread_cond_timedwait(&in->cv, &in->mu, &deadline) != 0) break;
  }
  pthread_mutex_unlock(&in->mu);
  return found;
}

static long long numberOf(const char* doc, const char* key) {
  char pattern[64];
  snprintf(pattern, sizeof pattern, "\"%s\":", key);
  const char* at = strstr(doc, pattern);
  CHECK(at != NULL);
  return atoll(at + strlen(pattern));
}

static unsigned long long groupClient(const char* addr, const char* token, const char* user,
                                      inbox* in) {
  char config[512];
  snprintf(config, sizeof config,
           "{\"addr\":\"%s\",\"token\":\"%s\",\"mode\":\"ws\",\"insecure\":true,"
           "\"groups\":true}",
           addr, token);
  unsigned long long h = Kandro_NewClient(config);
  CHECK(h != 0);
  Kandro_SetOnGroup(h, onGroup, in);
  CHECK(kandro_groups_enable_e2ee(h, user) == 0);
  CHECK(Kandro_Connect(h) == 0);
  CHECK(kandro_groups_wait_ready(h) == 1);
  return h;
}

/* Waits until h holds the keys of room. */
static int waitKeys(unsigned long long h, char* room) {
  for (int i = 0; i < 3000; i++) {
    char* key = Kandro_GroupLinkKey(h, room);
    if (key != NULL) {
      Kandro_FreeString(key);
      return 1;
    }
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  return 0;
}

/* The "event" notice of a text message, seq and ts taken from the one got. */
static void expectEvent(const char* got, const char* room, const char* id, const char* extra,
                        const char* text) {
  char want[kDoc];
  snprintf(want, sizeof want,
           "{\"type\":\"event\",\"room\":\"%s\",\"sender\":\"alice\",\"message_id\":\"%s\","
           "\"seq\":%lld,\"ts\":%lld%s,\"text\":\"%s\"}",
           room, id, numberOf(got, "seq"), numberOf(got, "ts"), extra, text);
  if (strcmp(got, want) != 0) fprintf(stderr, "got  %s\nwant %s\n", got, want);
  CHECK(strcmp(got, want) == 0);
}

static void expectDoc(const char* got, const char* want) {
  if (strcmp(got, want) != 0) fprintf(stderr, "got  %s\nwant %s\n", got, want);
  CHECK(strcmp(got, want) == 0);
}

int main(void) {
  static char doc[kDoc], want[kDoc], room[128], plainRoom[128], members[16384];
  pthread_mutex_init(&inboxA.mu, NULL);
  pthread_cond_init(&inboxA.cv, NULL);
  pthread_mutex_init(&inboxB.mu, NULL);
  pthread_cond_init(&inboxB.cv, NULL);
  CHECK(kandro_groups_service_start() == 0);
  const char* addr = kandro_groups_service_ws_addr();
  unsigned long long a = groupClient(addr, "tok-a", "alice", &inboxA);
  unsigned long long b = groupClient(addr, "tok-b", "bob", &inboxB);
  CHECK(Kandro_GroupsSupported(a) == 1);
  CHECK(Kandro_EncryptedGroupsSupported(b) == 1);

  /* One counter for the process: e2eg-1 on alice's handle, e2eg-2 on bob's. */
  char* id = Kandro_CreateEncryptedGroup(a, "Hiking club", "Alps", "[\"bob\"]");
  CHECK(id != NULL && strcmp(id, "e2eg-1") == 0);
  Kandro_FreeString(id);
  size_t at = 0;
  members[at++] = '[';
  for (int i = 0; i < 1024; i++) {
    at += (size_t)snprintf(members + at, sizeof members - at, "%s\"u%d\"", i ? "," : "", i);
  }
  members[at++] = ']';
  members[at] = '\0';
  id = Kandro_CreateEncryptedGroup(b, "Big", "", members);
  CHECK(id != NULL && strcmp(id, "e2eg-2") == 0);
  Kandro_FreeString(id);

  CHECK(waitNotice(&inboxB, "\"req_id\":\"e2eg-2\"", doc));
  expectDoc(doc,
            "{\"type\":\"result\",\"result\":{\"op\":\"create\",\"req_id\":\"e2eg-2\","
            "\"error\":\"an encrypted group holds at most 1024 members\",\"e2e\":true}}");
  CHECK(waitNotice(&inboxA, "\"req_id\":\"e2eg-1\"", doc));
  CHECK(jsonText(doc, "room_id", room, sizeof room));
  snprintf(want, sizeof want,
           "{\"type\":\"result\",\"result\":{\"op\":\"create\",\"req_id\":\"e2eg-1\","
           "\"room_id\":\"%s\",\"members\":[\"bob\"],\"ok\":true,\"e2e\":true}}",
           room);
  expectDoc(doc, want);
  CHECK(Kandro_GroupIsEncrypted(a, room) == 1);

  /* A plain group made with a group operation. */
  char* op = Kandro_GroupOp(a,
                            "{\"op\":\"create\",\"type\":\"group\",\"name\":\"Plain\","
                            "\"members\":[\"bob\"],\"req_id\":\"ignored\"}");
  CHECK(op != NULL && strcmp(op, "ignored") != 0);
  snprintf(want, sizeof want, "\"req_id\":\"%s\"", op);
  Kandro_FreeString(op);
  CHECK(waitNotice(&inboxA, want, doc));
  CHECK(strncmp(doc, "{\"type\":\"result\",\"result\":{\"op\":\"create\",", 41) == 0);
  CHECK(jsonText(doc, "room_id", plainRoom, sizeof plainRoom));
  CHECK(Kandro_GroupIsEncrypted(a, plainRoom) == 0);

  /* Messages: bob opens the sealed one; alice hears both sequence numbers. */
  CHECK(waitKeys(b, room));
  CHECK(Kandro_GroupIsEncrypted(b, room) == 1);
  char* mid = Kandro_SendFormattedMessage(a, room, "e-1", "sealed hello",
                                          "[{\"type\":\"bold\",\"offset\":0,\"length\":6}]");
  CHECK(mid != NULL && strcmp(mid, "e-1") == 0);
  Kandro_FreeString(mid);
  CHECK(waitNotice(&inboxB, "\"message_id\":\"e-1\"", doc));
  expectEvent(doc, room, "e-1",
              ",\"e2e\":true,\"entities\":[{\"type\":\"bold\",\"offset\":0,\"length\":6}]",
              "sealed hello");
  const long long sealedSeq = numberOf(doc, "seq");
  CHECK(waitNotice(&inboxA, "{\"type\":\"sent\",\"message_id\":\"e-1\"", doc));
  snprintf(want, sizeof want, "{\"type\":\"sent\",\"message_id\":\"e-1\",\"seq\":%lld}", sealedSeq);
  expectDoc(doc, want);

  mid = Kandro_SendFormattedMessage(a, plainRoom, "p-1", "plain hello", NULL);
  CHECK(mid != NULL);
  Kandro_FreeString(mid);
  CHECK(waitNotice(&inboxB, "\"message_id\":\"p-1\"", doc));
  expectEvent(doc, plainRoom, "p-1", "", "plain hello");

  CHECK(Kandro_SendGroupTyping(b, plainRoom, 1) == 0);
  CHECK(waitNotice(&inboxA, "{\"type\":\"typing\"", doc));
  snprintf(want, sizeof want,
           "{\"type\":\"typing\",\"room\":\"%s\",\"user\":\"bob\",\"state\":\"typing\"}",
           plainRoom);
  expectDoc(doc, want);

  /* The card renamed in the background: e2eg-3. */
  id = Kandro_SetGroupCard(a, room, "{\"name\":\"Climbing club\",\"desc\":\"Dolomites\"}");
  CHECK(id != NULL && strcmp(id, "e2eg-3") == 0);
  Kandro_FreeString(id);
  CHECK(waitNotice(&inboxA, "\"req_id\":\"e2eg-3\"", doc));
  snprintf(want, sizeof want,
           "{\"type\":\"result\",\"result\":{\"op\":\"meta\",\"req_id\":\"e2eg-3\","
           "\"room_id\":\"%s\",\"ok\":true}}",
           room);
  expectDoc(doc, want);

  Kandro_Close(a);
  Kandro_Close(b);
  kandro_groups_service_stop();
  printf("c host groups test: ok\n");
  return 0;
}
