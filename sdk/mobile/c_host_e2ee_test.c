/*
 * A C program as an application would be, with its own key store in memory:
 * alice and bob turn end-to-end encryption on, exchange a sealed message and
 * verify each other by comparing their rows of pieces; alice sets a codeword
 * and backs her keys up; a third handle, a new device of alice, holds bob's
 * message while it has no keys, hands it over and takes it back, and
 * restores the backup with the codeword, after which the message opens. All
 * through the C interface against the loopback service. Compiled as C,
 * linked to the static library.
 */
#define _GNU_SOURCE /* memmem */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sdk/mobile/kandro.h"
#include "sdk/mobile/testsupport/c_host_support.h"
#include "sdk/mobile/testsupport/e2ee_service_for_c.h"

enum { kMaxRecords = 64, kDoc = 2048, kHeld = 16384 };

static const char* kCodeword = "abandon ability able about above absent absorb abstract";
static const char* kWrongCodeword = "zoo zone zero youth young you yellow year";

/* The app's key store: records by key, each value a malloc'ed copy. */
typedef struct {
  pthread_mutex_t mu;
  int n;
  char* keys[kMaxRecords];
  char* values[kMaxRecords];
  int loads, saves;
} keyStore;

static char* storeLoad(char* key, void* ctx) {
  keyStore* s = (keyStore*)ctx;
  char* out = NULL;
  pthread_mutex_lock(&s->mu);
  s->loads++;
  for (int i = 0; i < s->n; ++i) {
    if (strcmp(s->keys[i], key) == 0) out = strdup(s->values[i]);
  }
  pthread_mutex_unlock(&s->mu);
  return out; /* the SDK frees it */
}

static int storeSave(char* key, char* value, void* ctx) {
  keyStore* s = (keyStore*)ctx;
  int stored = 0;
  pthread_mutex_lock(&s->mu);
  s->saves++;
  for (int i = 0; i < s->n && !stored; ++i) {
    if (strcmp(s->keys[i], key) == 0) {
      free(s->values[i]);
      s->values[i] = strdup(value);
      stored = 1;
    }
  }
  if (!stored && s->n < kMaxRecords) {
    s->keys[s->n] = strdup(key);
    s->values[s->n] = strdup(value);
    s->n++;
    stored = 1;
  }
  pthread_mutex_unlock(&s->mu);
  return stored;
}

static int storeHas(keyStore* s, const char* key) {
  int found = 0;
  pthread_mutex_lock(&s->mu);
  for (int i = 0; i < s->n; ++i) found = found || strcmp(s->keys[i], key) == 0;
  pthread_mutex_unlock(&s->mu);
  return found;
}

static void storeFree(keyStore* s) {
  for (int i = 0; i < s->n; ++i) {
    free(s->keys[i]);
    free(s->values[i]);
  }
  s->n = 0;
}

/* What one client heard. Every field is guarded by mu. */
typedef struct {
  pthread_mutex_t mu;
  pthread_cond_t cv;
  int ready, needsLink, created, peersKnown;
  int sent, sentSealed;
  int messages;
  char msgID[8][64], msgBody[8][256];
  int incoming, pieces, verified;
  char runID[128], incomingDoc[kDoc], piecesDoc[kDoc];
  int codewordSet, uploaded, restored, invalidCodeword;
  /* The held messages of other users; a new device's catch-up also holds
     what its own user sent before it, counted apart in ownPending. */
  char user[64];
  int pending, ownPending;
  char pendingFrom[64], pendingTo[64], pendingID[64];
  unsigned char held[kHeld];
  int heldLen;
  int sendFailed;
} inbox;

static inbox inboxA, inboxB, inboxC;

C_HOST_INBOX_ACCESS(inbox, &inboxA, &inboxB, &inboxC)

static void onState(char* state, void* ctx) {
  inbox* in = enter(ctx);
  if (strcmp(state, "ready") == 0) in->ready++;
  if (strcmp(state, "needs_link") == 0) in->needsLink++;
  leave(in);
}

static void onPeerKeys(char* peer, char* what, void* ctx) {
  (void)peer;
  inbox* in = enter(ctx);
  if (strcmp(what, "known") == 0) in->peersKnown++;
  leave(in);
}

static void onAccountKeyCreated(void* ctx) {
  inbox* in = enter(ctx);
  in->created++;
  leave(in);
}

static void onSent(char* id, int sealed, void* ctx) {
  (void)id;
  inbox* in = enter(ctx);
  in->sent++;
  in->sentSealed += sealed == 1;
  leave(in);
}

static void onSendFailed(char* id, char* reason, void* ctx) {
  (void)id;
  (void)reason;
  inbox* in = enter(ctx);
  in->sendFailed++;
  leave(in);
}

static void onMessage(char* sender, char* target, char* id, char* body, long long ts, void* ctx) {
  (void)sender;
  (void)target;
  (void)ts;
  if (id == NULL || id[0] == '\0') return; /* service notices such as history acks */
  inbox* in = enter(ctx);
  if (in->messages < 8) {
    copyText(in->msgID[in->messages], sizeof in->msgID[0], id);
    copyText(in->msgBody[in->messages], sizeof in->msgBody[0], body);
  }
  in->messages++;
  leave(in);
}

static void onVerify(char* doc, void* ctx) {
  inbox* in = enter(ctx);
  if (strstr(doc, "\"event\":\"incoming\"") != NULL) {
    copyText(in->incomingDoc, sizeof in->incomingDoc, doc);
    CHECK(jsonText(doc, "id", in->runID, sizeof in->runID));
    in->incoming++;
  } else if (strstr(doc, "\"event\":\"pieces\"") != NULL) {
    const char* row = strstr(doc, "\"pieces\":[");
    CHECK(row != NULL);
    copyText(in->piecesDoc, sizeof in->piecesDoc, row);
    in->pieces++;
  } else if (strstr(doc, "\"event\":\"verified\"") != NULL) {
    in->verified++;
  }
  leave(in);
}

static void onBackup(char* event, long long number, void* ctx) {
  inbox* in = enter(ctx);
  CHECK(number == 0);
  if (strcmp(event, "codeword_set") == 0) in->codewordSet++;
  if (strcmp(event, "uploaded") == 0) in->uploaded++;
  if (strcmp(event, "restored") == 0) in->restored++;
  if (strcmp(event, "invalid_codeword") == 0) in->invalidCodeword++;
  leave(in);
}

static void onPending(char* from, char* to, char* id, char* kind, long long ts, unsigned char* data,
                      int length, void* ctx) {
  (void)kind;
  (void)ts;
  inbox* in = enter(ctx);
  if (strcmp(from, in->user) == 0) {
    in->ownPending++;
    leave(in);
    return;
  }
  copyText(in->pendingFrom, sizeof in->pendingFrom, from);
  copyText(in->pendingTo, sizeof in->pendingTo, to);
  copyText(in->pendingID, sizeof in->pendingID, id);
  CHECK(length > 0 && length <= kHeld);
  memcpy(in->held, data, (size_t)length); /* valid only during the call */
  in->heldLen = length;
  in->pending++;
  leave(in);
}

static void initInbox(inbox* in) {
  memset(in, 0, sizeof *in);
  pthread_mutex_init(&in->mu, NULL);
  pthread_cond_init(&in->cv, NULL);
}

static unsigned long long encryptedClient(const char* addr, const char* token, const char* user,
                                          const char* session, keyStore* store, inbox* in) {
  char config[512];
  snprintf(config, sizeof config,
           "{\"addr\":\"%s\",\"token\":\"%s\",\"mode\":\"ws\",\"insecure\":true}", addr, token);
  unsigned long long h = Kandro_NewClient(config);
  CHECK(h != 0);
  pthread_mutex_lock(&in->mu);
  copyText(in->user, sizeof in->user, user);
  pthread_mutex_unlock(&in->mu);
  /* The registrations come first, the session last. */
  Kandro_SetOnE2EEState(h, onState, in);
  Kandro_SetOnPeerKeys(h, onPeerKeys, in);
  Kandro_SetOnE2EEAccountKeyCreated(h, onAccountKeyCreated, in);
  Kandro_SetOnE2EEBackup(h, onBackup, in);
  Kandro_SetOnE2EEVerify(h, onVerify, in);
  Kandro_SetOnE2EEPending(h, onPending, in);
  Kandro_SetOnE2EESent(h, onSent, in);
  Kandro_SetOnE2EESendFailed(h, onSendFailed, in);
  Kandro_SetOnMessage(h, onMessage, in);
  CHECK(Kandro_EnableE2EE(h, (char*)user, (char*)session, storeLoad, storeSave, store) == 1);
  char* state = Kandro_E2EEState(h);
  CHECK(state != NULL && strcmp(state, "starting") == 0);
  Kandro_FreeString(state);
  CHECK(Kandro_Connect(h) == 0);
  return h;
}

int main(void) {
  static keyStore storeA, storeB, storeC;
  pthread_mutex_init(&storeA.mu, NULL);
  pthread_mutex_init(&storeB.mu, NULL);
  pthread_mutex_init(&storeC.mu, NULL);
  initInbox(&inboxA);
  initInbox(&inboxB);
  initInbox(&inboxC);

  CHECK(kandro_e2ee_service_start() == 0);
  const char* addr = kandro_e2ee_service_ws_addr();

  /* A key store without save is refused before anything is read. */
  char config[512];
  snprintf(config, sizeof config,
           "{\"addr\":\"%s\",\"token\":\"tok-a\",\"mode\":\"ws\",\"insecure\":true}", addr);
  unsigned long long bare = Kandro_NewClient(config);
  CHECK(bare != 0);
  CHECK(Kandro_EnableE2EE(bare, "alice", "session-x", storeLoad, NULL, &storeA) == 0);
  CHECK(storeA.loads == 0 && storeA.saves == 0);
  CHECK(takenTextIs(Kandro_E2EEState(bare), ""));
  Kandro_Close(bare);

  unsigned long long a = encryptedClient(addr, "tok-a", "alice", "session-a", &storeA, &inboxA);
  unsigned long long b = encryptedClient(addr, "tok-b", "bob", "session-b", &storeB, &inboxB);
  CHECK(storeHas(&storeA, "alice/identity") && storeHas(&storeB, "bob/identity"));
  CHECK(waitFor(&inboxA, &inboxA.ready, 1));
  CHECK(waitFor(&inboxB, &inboxB.ready, 1));
  CHECK(waitFor(&inboxA, &inboxA.created, 1));
  CHECK(waitFor(&inboxB, &inboxB.created, 1));
  Kandro_RefreshPeerKeys(a, "[\"bob\"]");
  Kandro_RefreshPeerKeys(b, "[\"alice\"]");
  CHECK(waitFor(&inboxA, &inboxA.peersKnown, 1));
  CHECK(waitFor(&inboxB, &inboxB.peersKnown, 1));
  CHECK(takenTextIs(Kandro_E2EEPeerState(a, "bob"), "encrypted"));

  /* A sealed message. */
  CHECK(takenTextIs(Kandro_SendTextMessage(a, "bob", "sealed hello", "m-1"), "m-1"));
  CHECK(waitFor(&inboxA, &inboxA.sent, 1));
  CHECK(waitFor(&inboxB, &inboxB.messages, 1));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxB.msgID[0], "m-1") == 0 && strcmp(inboxB.msgBody[0], "sealed hello") == 0);
  pthread_mutex_unlock(&inboxB.mu);
  pthread_mutex_lock(&inboxA.mu);
  CHECK(inboxA.sentSealed == 1 && inboxA.sendFailed == 0);
  pthread_mutex_unlock(&inboxA.mu);
  CHECK(takenTextIs(Kandro_MessageSecurity(b, "m-1"), "encrypted"));

  /* bob verified: the run reaches bob, both sides see the same row, both
   * confirm. */
  char* run = Kandro_E2EEVerifyStart(a, "bob");
  CHECK(run != NULL && run[0] != '\0');
  CHECK(waitFor(&inboxB, &inboxB.incoming, 1));
  char want[512];
  snprintf(want, sizeof want, "{\"peer\":\"alice\",\"id\":\"%s\",\"event\":\"incoming\"}", run);
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxB.incomingDoc, want) == 0);
  pthread_mutex_unlock(&inboxB.mu);
  CHECK(Kandro_E2EEVerifyAccept(b, "alice", run) == 1);
  CHECK(waitFor(&inboxA, &inboxA.pieces, 1));
  CHECK(waitFor(&inboxB, &inboxB.pieces, 1));
  pthread_mutex_lock(&inboxA.mu);
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxA.piecesDoc, inboxB.piecesDoc) == 0);
  CHECK(strstr(inboxA.piecesDoc, "{\"k\":") != NULL);
  pthread_mutex_unlock(&inboxB.mu);
  pthread_mutex_unlock(&inboxA.mu);
  CHECK(Kandro_E2EEPeerVerified(a, "bob") == 0);
  CHECK(Kandro_E2EEVerifyConfirm(a, "bob", run, 1) == 1);
  CHECK(Kandro_E2EEVerifyConfirm(b, "alice", run, 1) == 1);
  CHECK(waitFor(&inboxA, &inboxA.verified, 1));
  CHECK(waitFor(&inboxB, &inboxB.verified, 1));
  CHECK(Kandro_E2EEPeerVerified(a, "bob") == 1);
  CHECK(Kandro_E2EEPeerVerified(b, "alice") == 1);
  Kandro_FreeString(run);

  /* alice's codeword and her first backup. */
  CHECK(takenTextIs(Kandro_E2EEBackupState(a), "none"));
  CHECK(Kandro_E2EESetCodeword(a, (char*)kCodeword, "") == 1);
  CHECK(waitFor(&inboxA, &inboxA.codewordSet, 1));
  CHECK(takenTextIs(Kandro_E2EEBackupState(a), "on"));
  CHECK(Kandro_E2EESetBackupOn(a, 1) == 1);
  CHECK(waitFor(&inboxA, &inboxA.uploaded, 1));

  /* A new device of alice: it waits for a link and holds what bob sends. */
  unsigned long long c = encryptedClient(addr, "tok-a3", "alice", "session-a3", &storeC, &inboxC);
  CHECK(waitFor(&inboxC, &inboxC.needsLink, 1));
  CHECK(takenTextIs(Kandro_E2EEState(c), "needs_link"));
  CHECK(takenTextIs(Kandro_E2EEBackupState(c), "none"));
  CHECK(takenTextIs(Kandro_SendTextMessage(b, "alice", "while you were away", "m-2"), "m-2"));
  CHECK(waitFor(&inboxC, &inboxC.pending, 1));
  static unsigned char held[kHeld];
  pthread_mutex_lock(&inboxC.mu);
  CHECK(strcmp(inboxC.pendingFrom, "bob") == 0 && strcmp(inboxC.pendingTo, "alice") == 0);
  CHECK(strcmp(inboxC.pendingID, "m-2") == 0);
  int heldLen = inboxC.heldLen;
  memcpy(held, inboxC.held, (size_t)heldLen);
  pthread_mutex_unlock(&inboxC.mu);
  /* The whole payload: header JSON, 0x1E, sealed body. */
  unsigned char* sep = memchr(held, 0x1E, (size_t)heldLen);
  CHECK(held[0] == '{' && sep != NULL && sep > held && sep < held + heldLen - 1);
  CHECK(memmem(held, (size_t)heldLen, "while you were away", 19) == NULL);
  /* Given back while the key is still missing, it is held again (the app
   * has it already, so it is not handed over a second time). */
  CHECK(Kandro_E2EESubmitHeld(c, held, heldLen) == 1);
  CHECK(Kandro_E2EESubmitHeld(c, "no separator", 12) == 0);

  /* The backup restored with the codeword; the held message opens, and so
   * does alice's own earlier message to bob that the catch-up brought. */
  CHECK(Kandro_E2EERestoreBackup(c, (char*)kWrongCodeword) == 1);
  CHECK(waitFor(&inboxC, &inboxC.invalidCodeword, 1));
  CHECK(takenTextIs(Kandro_E2EEState(c), "needs_link"));
  CHECK(Kandro_E2EERestoreBackup(c, (char*)kCodeword) == 1);
  CHECK(waitFor(&inboxC, &inboxC.restored, 1));
  CHECK(waitFor(&inboxC, &inboxC.ready, 1));
  CHECK(waitFor(&inboxC, &inboxC.messages, 2));
  pthread_mutex_lock(&inboxC.mu);
  int opened = 0, ownOpened = 0;
  for (int i = 0; i < inboxC.messages && i < 8; ++i) {
    opened = opened || (strcmp(inboxC.msgID[i], "m-2") == 0 &&
                        strcmp(inboxC.msgBody[i], "while you were away") == 0);
    ownOpened = ownOpened || (strcmp(inboxC.msgID[i], "m-1") == 0 &&
                              strcmp(inboxC.msgBody[i], "sealed hello") == 0);
  }
  pthread_mutex_unlock(&inboxC.mu);
  CHECK(opened);
  CHECK(ownOpened);
  CHECK(takenTextIs(Kandro_E2EEBackupState(c), "on"));

  Kandro_Close(a);
  Kandro_Close(b);
  Kandro_Close(c);
  kandro_e2ee_service_stop();
  storeFree(&storeA);
  storeFree(&storeB);
  storeFree(&storeC);
  printf("encryption C host test passed\n");
  return 0;
}
