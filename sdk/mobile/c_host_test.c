/*
 * A C program as an application would be: it drives two clients through the
 * C interface against the loopback service and checks what comes back
 * through the callbacks. Compiled as C, linked to the static library.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sdk/mobile/kandro.h"
#include "sdk/mobile/testsupport/c_host_support.h"
#include "sdk/mobile/testsupport/service_for_c.h"

/* What one client heard. Every field is guarded by mu. */
typedef struct {
  pthread_mutex_t mu;
  pthread_cond_t cv;
  int connects;
  int messages;
  char msgSender[64], msgTarget[64], msgID[64], msgBody[256];
  long long msgTs;
  int sents;
  char sentID[64];
  int events;
  char lastEvent[1024];
  int typings;
  char typingUser[64];
  int typingState;
  int presences;
  char presenceUser[64];
  int presenceOnline;
} inbox;

static inbox inboxA, inboxB;

C_HOST_INBOX_ACCESS(inbox, &inboxA, &inboxB)

/* The same callback functions serve both clients; ctx tells them apart. */
static void onConnect(void* ctx) {
  inbox* in = enter(ctx);
  in->connects++;
  leave(in);
}

static void onMessage(char* sender, char* target, char* id, char* body, long long ts, void* ctx) {
  /* The service's headerless history acknowledgement also arrives here,
   * with empty sender and id; an app skips it. */
  if (id[0] == '\0') return;
  inbox* in = enter(ctx);
  copyText(in->msgSender, sizeof in->msgSender, sender);
  copyText(in->msgTarget, sizeof in->msgTarget, target);
  copyText(in->msgID, sizeof in->msgID, id);
  copyText(in->msgBody, sizeof in->msgBody, body);
  in->msgTs = ts;
  in->messages++;
  leave(in);
}

static void onMessageSent(char* id, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->sentID, sizeof in->sentID, id);
  in->sents++;
  leave(in);
}

static void onMessageEvent(char* doc, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->lastEvent, sizeof in->lastEvent, doc);
  in->events++;
  leave(in);
}

static void onTyping(char* room, char* user, int state, void* ctx) {
  inbox* in = enter(ctx);
  (void)room;
  copyText(in->typingUser, sizeof in->typingUser, user);
  in->typingState = state;
  in->typings++;
  leave(in);
}

static void onPresence(char* user, int online, long long lastSeen, void* ctx) {
  inbox* in = enter(ctx);
  (void)lastSeen;
  copyText(in->presenceUser, sizeof in->presenceUser, user);
  in->presenceOnline = online;
  in->presences++;
  leave(in);
}

static unsigned long long newClient(const char* addr, const char* token) {
  char config[512];
  snprintf(config, sizeof config,
           "{\"addr\":\"%s\",\"token\":\"%s\",\"mode\":\"ws\",\"insecure\":true}", addr, token);
  return Kandro_NewClient(config);
}

static void registerAll(unsigned long long h, inbox* in) {
  Kandro_SetOnConnect(h, onConnect, in);
  Kandro_SetOnMessage(h, onMessage, in);
  Kandro_SetOnMessageSent(h, onMessageSent, in);
  Kandro_SetOnMessageEvent(h, onMessageEvent, in);
  Kandro_SetOnTyping(h, onTyping, in);
  Kandro_SetOnPresence(h, onPresence, in);
}

int main(void) {
  pthread_mutex_init(&inboxA.mu, NULL);
  pthread_cond_init(&inboxA.cv, NULL);
  pthread_mutex_init(&inboxB.mu, NULL);
  pthread_cond_init(&inboxB.cv, NULL);
  Kandro_FreeString(NULL);

  /* Documents that do not parse use up no handle and record no text. */
  CHECK(Kandro_NewClient(NULL) == 0);
  CHECK(Kandro_NewClient("{\"insecure\":\"yes\"}") == 0);
  CHECK(takenTextIs(Kandro_NewClientLastError(), ""));

  /* A refused creation uses up handle 1 and records its reason. */
  CHECK(Kandro_NewClient("{\"addr\":\"127.0.0.1:1\",\"mode\":\"carrier-pigeon\"}") == 0);
  CHECK(
      takenTextIs(Kandro_NewClientLastError(),
                  "failed to create transport: transport mode not supported (ws/h2/h3/grpc/quic)"));

  CHECK(kandro_test_service_start() == 0);
  const char* addr = kandro_test_service_ws_addr();

  /* A token the service does not know: handle 2, a failed connect. */
  unsigned long long bad = newClient(addr, "tok-unknown");
  CHECK(bad == 2);
  CHECK(takenTextIs(Kandro_NewClientLastError(), ""));
  CHECK(takenTextIs(Kandro_GetActiveTransport(bad), "ws"));
  CHECK(Kandro_Connect(bad) == -1);
  CHECK(takenTextStarts(Kandro_GetLastConnectError(bad), "handshake failed: "));
  Kandro_Close(bad);
  Kandro_Close(bad);
  CHECK(Kandro_Connect(bad) == -1);
  CHECK(takenTextIs(Kandro_GetLastConnectError(bad), ""));
  CHECK(takenTextIs(Kandro_GetActiveTransport(bad), ""));

  unsigned long long a = newClient(addr, "tok-a");
  unsigned long long b = newClient(addr, "tok-b");
  CHECK(a == 3 && b == 4);
  registerAll(a, &inboxA);
  registerAll(b, &inboxB);
  CHECK(Kandro_Connect(a) == 0);
  CHECK(Kandro_Connect(b) == 0);
  CHECK(takenTextIs(Kandro_GetLastConnectError(a), ""));
  CHECK(waitFor(&inboxA, &inboxA.connects, 1));
  CHECK(waitFor(&inboxB, &inboxB.connects, 1));

  /* A text from alice to bob, and the server's receipt back to alice. */
  CHECK(takenTextIs(Kandro_SendTextMessage(a, "bob", "hello <bob>", "m-1"), "m-1"));
  CHECK(waitFor(&inboxB, &inboxB.messages, 1));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxB.msgSender, "alice") == 0 && strcmp(inboxB.msgTarget, "bob") == 0);
  CHECK(strcmp(inboxB.msgID, "m-1") == 0 && strcmp(inboxB.msgBody, "hello <bob>") == 0);
  CHECK(inboxB.msgTs > 0);
  pthread_mutex_unlock(&inboxB.mu);
  CHECK(waitFor(&inboxA, &inboxA.sents, 1));
  pthread_mutex_lock(&inboxA.mu);
  CHECK(strcmp(inboxA.sentID, "m-1") == 0);
  pthread_mutex_unlock(&inboxA.mu);

  /* Bob's read receipt reaches alice as a message event. */
  char* receiptID = Kandro_SendReceipt(b, "alice", "m-1", "read");
  CHECK(receiptID != NULL);
  Kandro_FreeString(receiptID);
  CHECK(Kandro_SendReceipt(b, "alice", "m-1", "seen") == NULL);
  CHECK(waitFor(&inboxA, &inboxA.events, 1));
  pthread_mutex_lock(&inboxA.mu);
  CHECK(strstr(inboxA.lastEvent,
               "\"kind\":\"receipt\",\"body\":{\"receipt\":{\"message_id\":"
               "\"m-1\",\"status\":\"read\"}}") != NULL);
  pthread_mutex_unlock(&inboxA.mu);

  /* Typing with audio recording, then a presence query. */
  CHECK(Kandro_SendDirectTyping(a, "bob", 2) == 0);
  CHECK(waitFor(&inboxB, &inboxB.typings, 1));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxB.typingUser, "alice") == 0 && inboxB.typingState == 2);
  pthread_mutex_unlock(&inboxB.mu);
  CHECK(Kandro_QueryPresence(a, "bob") == 0);
  CHECK(waitFor(&inboxA, &inboxA.presences, 1));
  pthread_mutex_lock(&inboxA.mu);
  CHECK(strcmp(inboxA.presenceUser, "bob") == 0 && inboxA.presenceOnline == 1);
  pthread_mutex_unlock(&inboxA.mu);

  Kandro_Close(a);
  Kandro_Close(b);
  CHECK(Kandro_QueryPresence(a, "bob") == -1);
  kandro_test_service_stop();
  printf("C host test passed\n");
  return 0;
}
