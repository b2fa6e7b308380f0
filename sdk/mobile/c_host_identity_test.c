/*
 * A C program as an application would be: it makes an account through the
 * identity exports, connects a client with the issued token, answers the
 * SDK's token requests by refreshing the session itself, and manages the
 * account over the client (sessions, terms, push registration, password and
 * e-mail change, deletion). Compiled as C, linked to the static library.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sdk/mobile/kandro.h"
#include "sdk/mobile/testsupport/c_host_support.h"
#include "sdk/mobile/testsupport/identity_service_for_c.h"

#define CHECK_DOC(doc, want)                                                            \
  do {                                                                                  \
    if (strcmp((doc), (want)) != 0) {                                                   \
      fprintf(stderr, "%s:%d: got %s\n  want %s\n", __FILE__, __LINE__, (doc), (want)); \
      exit(1);                                                                          \
    }                                                                                   \
  } while (0)

/* The app's session store and what its callbacks heard; guarded by mu. */
typedef struct {
  pthread_mutex_t mu;
  pthread_cond_t cv;
  char addr[64];
  char sessionID[128], accessToken[128], refreshToken[128];
  int providerCalls;
  int connects;
  int pushAnswers;
  char pushStatus[64], pushError[128];
  int passwordAnswers;
  char passwordDoc[512];
  int emailAnswers;
  char emailStatus[64], emailError[128];
  int deletions;
  char deletedStatus[64];
} app;

static app theApp;

static app* enter(void* ctx) {
  CHECK(ctx == &theApp);
  pthread_mutex_lock(&theApp.mu);
  return &theApp;
}

static void leave(app* a) {
  pthread_cond_broadcast(&a->cv);
  pthread_mutex_unlock(&a->mu);
}

static int waitFor(const int* counter, int want) {
  return waitCount(&theApp.mu, &theApp.cv, counter, want);
}

static unsigned long long dialIdentity(void) {
  char doc[512];
  snprintf(doc, sizeof doc,
           "{\"addr\":\"%s\",\"mode\":\"ws\",\"insecure\":true,\"device_label\":\"C host\","
           "\"platform\":\"linux\",\"app_version\":\"0.1\",\"device_secret\":\"secret-1\"}",
           kandro_test_identity_service_ws_addr());
  unsigned long long ih = Kandro_IdentityDial(doc);
  CHECK(ih != 0);
  return ih;
}

/* The token provider: refreshes the stored session over a new identity
 * connection and answers the new access token, malloc'ed for the SDK. */
static char* provideToken(void* ctx) {
  app* a = enter(ctx);
  char session[128], refresh[128];
  copyText(session, sizeof session, a->sessionID);
  copyText(refresh, sizeof refresh, a->refreshToken);
  a->providerCalls++;
  leave(a);

  unsigned long long ih = dialIdentity();
  char* doc = Kandro_IdentityRefresh(ih, session, refresh);
  CHECK(Kandro_IdentityClose(ih) == 0);
  char access[128], next[128];
  jsonText(doc, "access_token", access, sizeof access);
  jsonText(doc, "refresh_token", next, sizeof next);
  Kandro_FreeString(doc);
  if (access[0] == '\0') return NULL;

  a = enter(ctx);
  copyText(a->accessToken, sizeof a->accessToken, access);
  copyText(a->refreshToken, sizeof a->refreshToken, next);
  leave(a);
  char* answer = malloc(256);
  CHECK(answer != NULL);
  snprintf(answer, 256, "{\"token\":\"%s\",\"expires_in\":3600}", access);
  return answer;
}

static void onConnect(void* ctx) {
  app* a = enter(ctx);
  a->connects++;
  leave(a);
}

static void onPushRegistered(char* status, char* error, void* ctx) {
  app* a = enter(ctx);
  copyText(a->pushStatus, sizeof a->pushStatus, status);
  copyText(a->pushError, sizeof a->pushError, error);
  a->pushAnswers++;
  leave(a);
}

static void onPasswordChanged(char* doc, void* ctx) {
  app* a = enter(ctx);
  copyText(a->passwordDoc, sizeof a->passwordDoc, doc);
  a->passwordAnswers++;
  leave(a);
}

static void onEmailChanged(char* status, char* error, void* ctx) {
  CHECK(status != NULL && error != NULL);
  app* a = enter(ctx);
  copyText(a->emailStatus, sizeof a->emailStatus, status);
  copyText(a->emailError, sizeof a->emailError, error);
  a->emailAnswers++;
  leave(a);
}

static void onAccountDeleted(char* status, void* ctx) {
  app* a = enter(ctx);
  copyText(a->deletedStatus, sizeof a->deletedStatus, status);
  a->deletions++;
  leave(a);
}

/* Registration and log-in over identity connections. */
static void makeAccount(char* password, size_t passwordSize, char* codeword, size_t codewordSize) {
  Kandro_SetLanguage("en");
  CHECK(Kandro_IdentityDial("{\"mode\":\"ws\"}") == 0);
  char* err = Kandro_IdentityLastError();
  CHECK_DOC(err, "identity: server address is required");
  Kandro_FreeString(err);

  unsigned long long ih = dialIdentity();
  err = Kandro_IdentityLastError();
  CHECK_DOC(err, "");
  Kandro_FreeString(err);

  char* doc = Kandro_IdentityRegisterCheckUsername(ih, "dora");
  CHECK_DOC(doc, "{\"available\":true}");
  Kandro_FreeString(doc);
  doc = Kandro_IdentityRegisterSubmitEmailTerms(ih, "dora", "dora@example.org", "2026-10-04");
  CHECK_DOC(doc, "{\"status\":\"confirmation_sent\"}");
  Kandro_FreeString(doc);
  doc = Kandro_IdentityRegisterSubmitEmail(ih, "dora", "other@example.org");
  CHECK_DOC(doc, "{\"error\":\"username_taken\"}");
  Kandro_FreeString(doc);

  char* mail = kandro_test_identity_service_last_mail("dora@example.org");
  CHECK(mail != NULL);
  doc = Kandro_IdentityRegisterConfirm(ih, mail);
  free(mail);
  char user[64];
  jsonText(doc, "username", user, sizeof user);
  jsonText(doc, "password", password, passwordSize);
  jsonText(doc, "codeword", codeword, codewordSize);
  CHECK(strcmp(user, "dora") == 0);
  CHECK(password[0] != '\0' && codeword[0] != '\0');
  CHECK(strstr(doc, "\"access_token\":\"") != NULL);
  Kandro_FreeString(doc);

  doc = Kandro_IdentityLogin(ih, "dora", "not the password", "C host");
  CHECK_DOC(doc, "{\"error\":\"invalid_credentials\"}");
  Kandro_FreeString(doc);
  doc = Kandro_IdentityLoginFrom(ih, "dora", password, "C host", "linux", "0.1");
  CHECK(strstr(doc, "\"expires_in\":3600") != NULL);
  jsonText(doc, "session_id", theApp.sessionID, sizeof theApp.sessionID);
  jsonText(doc, "access_token", theApp.accessToken, sizeof theApp.accessToken);
  jsonText(doc, "refresh_token", theApp.refreshToken, sizeof theApp.refreshToken);
  Kandro_FreeString(doc);

  CHECK(Kandro_IdentityClose(ih) == 0);
  CHECK(Kandro_IdentityClose(ih) == -1);
  doc = Kandro_IdentityRefresh(ih, theApp.sessionID, theApp.refreshToken);
  CHECK_DOC(doc, "{\"error\":\"unknown handle\"}");
  Kandro_FreeString(doc);
}

int main(void) {
  CHECK(pthread_mutex_init(&theApp.mu, NULL) == 0);
  CHECK(pthread_cond_init(&theApp.cv, NULL) == 0);
  CHECK(kandro_test_identity_service_start() == 0);
  copyText(theApp.addr, sizeof theApp.addr, kandro_test_identity_service_ws_addr());

  char password[64], codeword[128];
  makeAccount(password, sizeof password, codeword, sizeof codeword);

  /* The client connects with the token of the log-in. */
  char config[512];
  snprintf(config, sizeof config,
           "{\"addr\":\"%s\",\"mode\":\"ws\",\"insecure\":true,\"token\":\"%s\"}", theApp.addr,
           theApp.accessToken);
  unsigned long long h = Kandro_NewClient(config);
  CHECK(h != 0);
  Kandro_SetTokenProvider(h, provideToken, &theApp);
  Kandro_SetOnConnect(h, onConnect, &theApp);
  Kandro_SetOnPushRegistered(h, onPushRegistered, &theApp);
  Kandro_SetOnPasswordChanged(h, onPasswordChanged, &theApp);
  Kandro_SetOnEmailChanged(h, onEmailChanged, &theApp);
  Kandro_SetOnAccountDeleted(h, onAccountDeleted, &theApp);
  CHECK(Kandro_Connect(h) == 0);
  CHECK(waitFor(&theApp.connects, 1));

  /* The app refreshes the session itself: the client's token is now stale. */
  unsigned long long ih = dialIdentity();
  char* doc = Kandro_IdentityRefresh(ih, theApp.sessionID, theApp.refreshToken);
  CHECK(strstr(doc, "\"expires_in\":3600") != NULL);
  jsonText(doc, "access_token", theApp.accessToken, sizeof theApp.accessToken);
  jsonText(doc, "refresh_token", theApp.refreshToken, sizeof theApp.refreshToken);
  Kandro_FreeString(doc);
  doc = Kandro_IdentityRefresh(ih, theApp.sessionID, "stale");
  CHECK_DOC(doc, "{\"error\":\"session_revoked\"}");
  Kandro_FreeString(doc);
  CHECK(Kandro_IdentityClose(ih) == 0);

  /* A cut connection comes back: the stale token is refused, the SDK asks the
   * provider, which refreshes again, and the handshake succeeds. */
  CHECK(kandro_test_identity_service_drop_user("dora") >= 1);
  CHECK(waitFor(&theApp.connects, 2));
  pthread_mutex_lock(&theApp.mu);
  CHECK(theApp.providerCalls == 1);
  pthread_mutex_unlock(&theApp.mu);

  /* Sessions: the registration's and the log-in's, this one current. */
  doc = Kandro_Sessions(h);
  CHECK(strstr(doc, "\"current\":true") != NULL);
  CHECK(strstr(doc, "\"device_label\":\"C host\"") != NULL);
  Kandro_FreeString(doc);

  /* The version accepted at sign-up is on record. */
  doc = Kandro_Terms(h, NULL);
  CHECK(strstr(doc, "\"terms_version\":\"2026-10-04\"") != NULL);
  Kandro_FreeString(doc);
  doc = Kandro_Terms(h, "2026-10-04");
  CHECK(strstr(doc, "\"accepted_at\":") != NULL);
  Kandro_FreeString(doc);

  CHECK(Kandro_RegisterPush(h, "linux", "", "00ff", NULL, "{\"messages\":true}", 0) == 0);
  CHECK(waitFor(&theApp.pushAnswers, 1));
  CHECK(strcmp(theApp.pushStatus, "registered") == 0 && theApp.pushError[0] == '\0');
  CHECK(Kandro_RegisterPush(h, "linux", "", "00ff", NULL, "{messages", 0) == -1);

  CHECK(Kandro_ChangePassword(h, "wrong words") == 0);
  CHECK(waitFor(&theApp.passwordAnswers, 1));
  CHECK_DOC(theApp.passwordDoc, "{\"error\":\"invalid_codeword\"}");
  CHECK(Kandro_ChangePassword(h, codeword) == 0);
  CHECK(waitFor(&theApp.passwordAnswers, 2));
  /* Accepted: the change waits for its mailed link, so no new tokens yet. */
  CHECK_DOC(theApp.passwordDoc, "{\"access_token\":\"\",\"expires_in\":0,\"refresh_token\":\"\"}");

  CHECK(Kandro_ChangeEmail(h, "dora@new.example.org", codeword) == 0);
  CHECK(waitFor(&theApp.emailAnswers, 1));
  CHECK(strcmp(theApp.emailStatus, "confirmation_sent") == 0 && theApp.emailError[0] == '\0');
  char* mail = kandro_test_identity_service_last_mail("dora@new.example.org");
  CHECK(mail != NULL);
  ih = dialIdentity();
  doc = Kandro_IdentityChangeEmailConfirm(ih, mail);
  free(mail);
  CHECK(strstr(doc, "\"error\"") == NULL);
  Kandro_FreeString(doc);
  CHECK(Kandro_IdentityClose(ih) == 0);

  CHECK(Kandro_DeleteAccount(h, 0) == -1);
  CHECK(Kandro_DeleteAccount(h, 1) == 0);
  CHECK(waitFor(&theApp.deletions, 1));
  CHECK(strcmp(theApp.deletedStatus, "deleted") == 0);

  Kandro_Close(h);
  CHECK(Kandro_DeleteAccount(h, 1) == -1);
  doc = Kandro_Sessions(h);
  CHECK_DOC(doc, "{\"error\":\"unknown handle\"}");
  Kandro_FreeString(doc);
  kandro_test_identity_service_stop();
  printf("c host identity test passed\n");
  return 0;
}
