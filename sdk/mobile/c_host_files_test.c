/*
 * A C program as an application would be: two clients exchange a file with
 * progress, keep profiles, avatars and profile media, sync contacts, block,
 * and manage a room, all through the C interface against the loopback
 * service. Compiled as C, linked to the static library.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "sdk/mobile/kandro.h"
#include "sdk/mobile/testsupport/c_host_support.h"
#include "sdk/mobile/testsupport/profile_service_for_c.h"

enum { kDoc = 4096, kBytes = 64, kFileSize = 300000 };

/* What one client heard. Every field is guarded by mu. */
typedef struct {
  pthread_mutex_t mu;
  pthread_cond_t cv;
  int connects;
  int avails;
  char availID[64], availName[256], availSender[64], availRecipient[64];
  long long availSize;
  int received;
  char recvID[64], recvName[256], recvPath[1024];
  int upEvents, downEvents;
  long long upDone, upTotal, downDone, downTotal;
  int upOverflow; /* an upload event with done > total */
  char upKey[320], downKey[320];
  int profiles;
  char profileDoc[kDoc];
  int profileNews;
  int avatars;
  char avatarDoc[kDoc];
  unsigned char avatarData[kBytes];
  int avatarLen, avatarNull;
  int medias;
  char mediaDoc[kDoc];
  unsigned char mediaData[kBytes];
  int mediaLen;
  int contacts;
  char contactsDoc[kDoc];
  int roomLists, roomUpdates, roomDeletes, searches, typings;
  char roomListDoc[kDoc], searchDoc[kDoc], lastUpdateStatus[64], typingRoom[64];
  int typingState;
  int logSendFileAsyncDone, logWithIDFailed, logUpsertFailed, logPutAvatarFailed;
} inbox;

static inbox inboxA, inboxB;

C_HOST_INBOX_ACCESS(inbox, &inboxA, &inboxB)

/* Waits until *value equals want. */
static int waitForValue(inbox* in, const long long* value, long long want) {
  return waitValue(&in->mu, &in->cv, value, want);
}

/* A counter read under the inbox lock. */
static int count(inbox* in, const int* counter) {
  pthread_mutex_lock(&in->mu);
  int n = *counter;
  pthread_mutex_unlock(&in->mu);
  return n;
}

static void onConnect(void* ctx) {
  inbox* in = enter(ctx);
  in->connects++;
  leave(in);
}

static void onFileAvail(char* id, char* name, long long size, char* sender, char* recipient,
                        void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->availID, sizeof in->availID, id);
  copyText(in->availName, sizeof in->availName, name);
  copyText(in->availSender, sizeof in->availSender, sender);
  copyText(in->availRecipient, sizeof in->availRecipient, recipient);
  in->availSize = size;
  in->avails++;
  leave(in);
}

static void onFileRecv(char* id, char* name, char* path, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->recvID, sizeof in->recvID, id);
  copyText(in->recvName, sizeof in->recvName, name);
  copyText(in->recvPath, sizeof in->recvPath, path);
  in->received++;
  leave(in);
}

static void onProgress(char* key, char* direction, long long done, long long total, void* ctx) {
  inbox* in = enter(ctx);
  if (strcmp(direction, "upload") == 0) {
    if (done > total) in->upOverflow = 1;
    copyText(in->upKey, sizeof in->upKey, key);
    in->upDone = done;
    in->upTotal = total;
    in->upEvents++;
  } else {
    copyText(in->downKey, sizeof in->downKey, key);
    in->downDone = done;
    in->downTotal = total;
    in->downEvents++;
  }
  leave(in);
}

/* Answers to this client's own requests (they carry its "req_id"); what
 * the service tells of a profile someone changed comes without one and is
 * counted apart. */
static void onProfile(char* doc, void* ctx) {
  inbox* in = enter(ctx);
  if (strstr(doc, "\"req_id\":") != NULL) {
    copyText(in->profileDoc, sizeof in->profileDoc, doc);
    in->profiles++;
  } else {
    in->profileNews++;
  }
  leave(in);
}

static void keepBytes(unsigned char* dst, int* dstLen, const unsigned char* data, int len) {
  *dstLen = len;
  if (data != NULL && len > 0) memcpy(dst, data, len < kBytes ? (size_t)len : (size_t)kBytes);
}

static void onAvatar(char* doc, unsigned char* data, int len, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->avatarDoc, sizeof in->avatarDoc, doc);
  keepBytes(in->avatarData, &in->avatarLen, data, len);
  in->avatarNull = data == NULL;
  in->avatars++;
  leave(in);
}

static void onMedia(char* doc, unsigned char* data, int len, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->mediaDoc, sizeof in->mediaDoc, doc);
  keepBytes(in->mediaData, &in->mediaLen, data, len);
  in->medias++;
  leave(in);
}

static void onContacts(char* doc, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->contactsDoc, sizeof in->contactsDoc, doc);
  in->contacts++;
  leave(in);
}

static void onRoomList(char* payload, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->roomListDoc, sizeof in->roomListDoc, payload);
  in->roomLists++;
  leave(in);
}

static void onRoomUpdate(char* room, char* status, char* actor, void* ctx) {
  inbox* in = enter(ctx);
  (void)room;
  (void)actor;
  copyText(in->lastUpdateStatus, sizeof in->lastUpdateStatus, status);
  in->roomUpdates++;
  leave(in);
}

static void onRoomDeleted(char* room, void* ctx) {
  inbox* in = enter(ctx);
  (void)room;
  in->roomDeletes++;
  leave(in);
}

static void onSearch(char* payload, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->searchDoc, sizeof in->searchDoc, payload);
  in->searches++;
  leave(in);
}

static void onTyping(char* room, char* user, int state, void* ctx) {
  inbox* in = enter(ctx);
  (void)user;
  copyText(in->typingRoom, sizeof in->typingRoom, room);
  in->typingState = state;
  in->typings++;
  leave(in);
}

/* Notes the log lines this program waits for. */
static void onLog(char* level, char* line, void* ctx) {
  inbox* in = enter(ctx);
  if (strcmp(level, "INFO") == 0 && strstr(line, "mobile: SendFileAsync completed") == line) {
    in->logSendFileAsyncDone++;
  }
  if (strcmp(level, "ERROR") == 0 && strstr(line, "mobile: SendFileWithIDAsync failed") == line &&
      strstr(line, "file id must be a UUID") != NULL) {
    in->logWithIDFailed++;
  }
  if (strstr(line, "mobile: UpsertContacts failed") == line &&
      strstr(line, "err=upsert takes 1 to 200 contacts") != NULL) {
    in->logUpsertFailed++;
  }
  if (strstr(line, "mobile: PutAvatar failed") == line &&
      strstr(line, "err=avatar must be 1 to 1048576 bytes") != NULL) {
    in->logPutAvatarFailed++;
  }
  leave(in);
}

static void registerAll(unsigned long long h, inbox* in) {
  Kandro_SetOnLog(h, onLog, in);
  Kandro_SetOnConnect(h, onConnect, in);
  Kandro_SetOnFileAvailable(h, onFileAvail, in);
  Kandro_SetOnFileReceived(h, onFileRecv, in);
  Kandro_SetOnProgress(h, onProgress, in);
  Kandro_SetOnProfileResult(h, onProfile, in);
  Kandro_SetOnAvatarResult(h, onAvatar, in);
  Kandro_SetOnProfileMediaResult(h, onMedia, in);
  Kandro_SetOnContactsChanges(h, onContacts, in);
  Kandro_SetOnRoomList(h, onRoomList, in);
  Kandro_SetOnRoomUpdate(h, onRoomUpdate, in);
  Kandro_SetOnRoomDeleted(h, onRoomDeleted, in);
  Kandro_SetOnUserSearchResult(h, onSearch, in);
  Kandro_SetOnTyping(h, onTyping, in);
}

/* A request id: kept in out, NULL results fail the program. */
static void takeID(char* id, char* out, size_t size) {
  CHECK(id != NULL);
  copyText(out, size, id);
  Kandro_FreeString(id);
}

/* The document a callback stored, compared under the inbox lock. */
static int docIs(inbox* in, const char* doc, const char* want) {
  pthread_mutex_lock(&in->mu);
  int same = strcmp(doc, want) == 0;
  if (!same) fprintf(stderr, "document\n  %s\nwanted\n  %s\n", doc, want);
  pthread_mutex_unlock(&in->mu);
  return same;
}

static int docHas(inbox* in, const char* doc, const char* part) {
  pthread_mutex_lock(&in->mu);
  int has = strstr(doc, part) != NULL;
  if (!has) fprintf(stderr, "document\n  %s\nlacks\n  %s\n", doc, part);
  pthread_mutex_unlock(&in->mu);
  return has;
}

static const char* kFileID = "0b7f5a9e-6d3c-4c8e-9a51-2f4e8d1c7b30";

static void files(unsigned long long a, unsigned long long b, const char* src) {
  /* Refused media documents: no upload starts. */
  CHECK(Kandro_SendMedia(a, "bob", (char*)src, "{\"type\":\"file\"}") == -1);
  CHECK(Kandro_SendMedia(a, "bob", (char*)src, "not json") == -1);
  CHECK(Kandro_SendMedia(a, "bob", (char*)src, "{\"file_id\":\"not-a-uuid\"}") == -1);
  CHECK(Kandro_CancelUpload(a, (char*)kFileID) == -1);

  char meta[256];
  snprintf(meta, sizeof meta, "{\"file_id\":\"%s\",\"type\":\"file\",\"caption\":\"hi\"}", kFileID);
  CHECK(Kandro_SendMedia(a, "bob", (char*)src, meta) == 0);
  /* The upload's last event shows every byte; none shows more. */
  CHECK(waitForValue(&inboxA, &inboxA.upDone, kFileSize));
  pthread_mutex_lock(&inboxA.mu);
  CHECK(inboxA.upTotal == kFileSize && !inboxA.upOverflow);
  CHECK(strcmp(inboxA.upKey, "payload.bin|0b7f5a9e-6d3c-4c8e-9a51-2f4e8d1c7b30") == 0);
  pthread_mutex_unlock(&inboxA.mu);

  CHECK(waitFor(&inboxB, &inboxB.avails, 1));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxB.availID, kFileID) == 0 && inboxB.availSize == kFileSize);
  CHECK(strcmp(inboxB.availSender, "alice") == 0 && strcmp(inboxB.availRecipient, "bob") == 0);
  pthread_mutex_unlock(&inboxB.mu);

  CHECK(Kandro_DownloadFile(b, (char*)kFileID) == 0);
  CHECK(Kandro_DownloadFile(b, (char*)kFileID) == 0); /* already running: still 0 */
  CHECK(waitFor(&inboxB, &inboxB.received, 1));
  CHECK(waitForValue(&inboxB, &inboxB.downDone, kFileSize));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxB.recvID, kFileID) == 0);
  CHECK(strcmp(inboxB.downKey, "payload.bin|0b7f5a9e-6d3c-4c8e-9a51-2f4e8d1c7b30") == 0);
  CHECK(inboxB.downTotal == kFileSize);
  char path[1024];
  copyText(path, sizeof path, inboxB.recvPath);
  pthread_mutex_unlock(&inboxB.mu);
  CHECK(sameFile(src, path));
  CHECK(Kandro_CancelDownload(b, (char*)kFileID) == -1); /* finished: nothing to cancel */

  /* Background senders: a bad id is only logged; a good send arrives. */
  Kandro_SendFileWithIDAsync(a, "bob", (char*)src, "not-a-uuid");
  CHECK(waitFor(&inboxA, &inboxA.logWithIDFailed, 1));
  Kandro_SendFileAsync(a, "bob", (char*)src);
  CHECK(waitFor(&inboxA, &inboxA.logSendFileAsyncDone, 1));
  CHECK(waitFor(&inboxB, &inboxB.avails, 2));
}

static void profiles(unsigned long long a, unsigned long long b) {
  char id[32], want[kDoc];
  int seen;

  takeID(Kandro_SetProfile(a, "{\"fields\":{\"name\":{\"value\":\"Alice\",\"public\":true}}}"), id,
         sizeof id);
  CHECK(id[0] == 'p');
  CHECK(waitFor(&inboxA, &inboxA.profiles, 1));
  snprintf(want, sizeof want, "\"op\":\"result\",\"req_id\":\"%s\"", id);
  CHECK(docHas(&inboxA, inboxA.profileDoc, want));

  takeID(Kandro_GetProfile(b, "alice", 0), id, sizeof id);
  CHECK(waitFor(&inboxB, &inboxB.profiles, 1));
  CHECK(docHas(&inboxB, inboxB.profileDoc,
               "\"fields\":{\"name\":{\"value\":\"Alice\",\"public\":true}}"));
  takeID(Kandro_GetProfile(b, "nobody", 0), id, sizeof id);
  CHECK(waitFor(&inboxB, &inboxB.profiles, 2));
  snprintf(want, sizeof want,
           "{\"op\":\"error\",\"req_id\":\"%s\",\"username\":\"nobody\",\"error\":\"not_found\"}",
           id);
  CHECK(docIs(&inboxB, inboxB.profileDoc, want));

  /* Avatar: the bytes travel beside the document, never inside it. */
  unsigned char picture[20];
  for (int i = 0; i < 20; ++i) picture[i] = (unsigned char)(200 + i);
  CHECK(Kandro_PutAvatar(a, NULL, 20, 1) == NULL);
  CHECK(Kandro_PutAvatar(a, picture, 0, 1) == NULL);
  CHECK(count(&inboxA, &inboxA.logPutAvatarFailed) == 0);
  takeID(Kandro_PutAvatar(a, picture, 20, 1), id, sizeof id);
  CHECK(waitFor(&inboxA, &inboxA.profiles, 2));
  takeID(Kandro_GetAvatar(b, "alice", 0), id, sizeof id);
  CHECK(id[0] == 'a');
  CHECK(waitFor(&inboxB, &inboxB.avatars, 1));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(inboxB.avatarLen == 20 && memcmp(inboxB.avatarData, picture, 20) == 0);
  pthread_mutex_unlock(&inboxB.mu);
  snprintf(want, sizeof want,
           "{\"op\":\"avatar\",\"req_id\":\"%s\",\"username\":\"alice\",\"avatar_rev\":1,"
           "\"avatar_kind\":\"photo\"}",
           id);
  CHECK(docIs(&inboxB, inboxB.avatarDoc, want));
  /* A refused avatar fetch: the service's text, no bytes. */
  takeID(Kandro_GetAvatar(b, "bob", 0), id, sizeof id);
  CHECK(waitFor(&inboxB, &inboxB.avatars, 2));
  snprintf(want, sizeof want, "{\"op\":\"error\",\"req_id\":\"%s\",\"error\":\"not_found\"}", id);
  CHECK(docIs(&inboxB, inboxB.avatarDoc, want));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(inboxB.avatarNull && inboxB.avatarLen == 0);
  pthread_mutex_unlock(&inboxB.mu);

  /* Profile media: stored by alice, fetched by bob. */
  seen = count(&inboxA, &inboxA.profiles);
  takeID(Kandro_PutProfileMedia(a, picture, 12), id, sizeof id);
  CHECK(waitFor(&inboxA, &inboxA.profiles, seen + 1));
  snprintf(want, sizeof want, "{\"op\":\"result\",\"req_id\":\"%s\",", id);
  CHECK(docHas(&inboxA, inboxA.profileDoc, want));
  CHECK(docHas(&inboxA, inboxA.profileDoc, "\"media_id\":\"pm-1\"}"));
  CHECK(Kandro_GetProfileMedia(b, "alice", NULL) == NULL);
  takeID(Kandro_GetProfileMedia(b, "alice", "pm-1"), id, sizeof id);
  CHECK(id[0] == 'm');
  CHECK(waitFor(&inboxB, &inboxB.medias, 1));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(inboxB.mediaLen == 12 && memcmp(inboxB.mediaData, picture, 12) == 0);
  pthread_mutex_unlock(&inboxB.mu);
  snprintf(want, sizeof want,
           "{\"op\":\"media\",\"req_id\":\"%s\",\"username\":\"alice\",\"media_id\":\"pm-1\","
           "\"media_kind\":\"photo\"}",
           id);
  CHECK(docIs(&inboxB, inboxB.mediaDoc, want));
}

static void contactsAndBlocks(unsigned long long a) {
  char id[32], want[kDoc];
  int seen = 0;

  CHECK(Kandro_UpsertContacts(a, "[]") == NULL);
  CHECK(waitFor(&inboxA, &inboxA.logUpsertFailed, 1));
  takeID(Kandro_UpsertContacts(
             a, "[{\"kandro_id\":\"bob\",\"given_name\":\"Bob\",\"updated_at\":5,\"x\":1}]"),
         id, sizeof id);
  CHECK(id[0] == 'c');
  CHECK(waitFor(&inboxA, &inboxA.contacts, ++seen));
  snprintf(want, sizeof want, "\"req_id\":\"%s\"", id);
  CHECK(docHas(&inboxA, inboxA.contactsDoc, want));

  takeID(Kandro_SyncContacts(a, NULL), id, sizeof id);
  CHECK(waitFor(&inboxA, &inboxA.contacts, ++seen));
  CHECK(docHas(&inboxA, inboxA.contactsDoc, "{\"kandro_id\":\"bob\",\"given_name\":\"Bob\""));
  CHECK(docHas(&inboxA, inboxA.contactsDoc, "\"cursor\":{\"seq\":"));

  takeID(Kandro_BlockUser(a, "bob", 1), id, sizeof id);
  CHECK(waitFor(&inboxA, &inboxA.contacts, ++seen));
  snprintf(want, sizeof want,
           "{\"op\":\"result\",\"req_id\":\"%s\",\"contacts\":[{\"kandro_id\":\"bob\",", id);
  CHECK(docHas(&inboxA, inboxA.contactsDoc, want));
  CHECK(docHas(&inboxA, inboxA.contactsDoc, "\"blocked\":true"));
  takeID(Kandro_BlockUser(a, "alice", 1), id, sizeof id);
  CHECK(waitFor(&inboxA, &inboxA.contacts, ++seen));
  snprintf(want, sizeof want,
           "{\"op\":\"error\",\"req_id\":\"%s\",\"error\":\"cannot block this user\"}", id);
  CHECK(docIs(&inboxA, inboxA.contactsDoc, want));

  takeID(Kandro_PresencePrivacy(a, 1, 1), id, sizeof id);
  CHECK(waitFor(&inboxA, &inboxA.contacts, ++seen));
  snprintf(want, sizeof want,
           "{\"op\":\"privacy\",\"req_id\":\"%s\",\"privacy\":{\"hide_activity\":true}}", id);
  CHECK(docIs(&inboxA, inboxA.contactsDoc, want));
  takeID(Kandro_PresencePrivacy(a, 0, 0), id, sizeof id);
  CHECK(waitFor(&inboxA, &inboxA.contacts, ++seen));
  snprintf(want, sizeof want,
           "{\"op\":\"privacy\",\"req_id\":\"%s\",\"privacy\":{\"hide_activity\":true}}", id);
  CHECK(docIs(&inboxA, inboxA.contactsDoc, want));
  /* Shown again, and bob unblocked: the typing of the rooms below reaches
     him. */
  takeID(Kandro_PresencePrivacy(a, 1, 0), id, sizeof id);
  CHECK(waitFor(&inboxA, &inboxA.contacts, ++seen));
  snprintf(want, sizeof want,
           "{\"op\":\"privacy\",\"req_id\":\"%s\",\"privacy\":{\"hide_activity\":false}}", id);
  CHECK(docIs(&inboxA, inboxA.contactsDoc, want));
  takeID(Kandro_BlockUser(a, "bob", 0), id, sizeof id);
  CHECK(waitFor(&inboxA, &inboxA.contacts, ++seen));
  snprintf(want, sizeof want,
           "{\"op\":\"result\",\"req_id\":\"%s\",\"contacts\":[{\"kandro_id\":\"bob\",", id);
  CHECK(docHas(&inboxA, inboxA.contactsDoc, want));
}

static void rooms(unsigned long long a, unsigned long long b) {
  CHECK(Kandro_CreateRoom(a, "r-1", "Room", "", "group") == 0);
  CHECK(waitFor(&inboxA, &inboxA.roomUpdates, 1));
  CHECK(Kandro_JoinRoom(b, "r-1") == 0);
  CHECK(waitFor(&inboxB, &inboxB.roomUpdates, 1));
  CHECK(Kandro_GetRoomList(b) == 0);
  CHECK(waitFor(&inboxB, &inboxB.roomLists, 1));
  CHECK(docHas(&inboxB, inboxB.roomListDoc, "r-1"));
  CHECK(Kandro_SearchUsers(a, "bo") == 0);
  CHECK(waitFor(&inboxA, &inboxA.searches, 1));
  CHECK(docHas(&inboxA, inboxA.searchDoc, "bob"));
  CHECK(Kandro_SendTyping(a, "r-1", 1) == 0);
  CHECK(waitFor(&inboxB, &inboxB.typings, 1));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxB.typingRoom, "r-1") == 0 && inboxB.typingState == 1);
  pthread_mutex_unlock(&inboxB.mu);
  int seen = count(&inboxB, &inboxB.roomUpdates);
  CHECK(Kandro_UpdateRoomMeta(a, "r-1", "", "new desc") == 0);
  CHECK(waitFor(&inboxB, &inboxB.roomUpdates, ++seen));
  CHECK(Kandro_ChangeRole(a, "r-1", "bob", "admin") == 0);
  CHECK(waitFor(&inboxB, &inboxB.roomUpdates, ++seen));
  CHECK(Kandro_KickMember(a, "r-1", "bob", "") == 0);
  CHECK(waitFor(&inboxB, &inboxB.roomUpdates, ++seen));
  CHECK(Kandro_JoinRoom(b, "r-1") == 0);
  CHECK(waitFor(&inboxB, &inboxB.roomUpdates, ++seen));
  CHECK(Kandro_LeaveRoom(b, "r-1") == 0);
  CHECK(waitFor(&inboxB, &inboxB.roomUpdates, ++seen));
  CHECK(Kandro_DeleteRoom(a, "r-1") == 0);
  CHECK(waitFor(&inboxA, &inboxA.roomDeletes, 1));
}

int main(void) {
  pthread_mutex_init(&inboxA.mu, NULL);
  pthread_cond_init(&inboxA.cv, NULL);
  pthread_mutex_init(&inboxB.mu, NULL);
  pthread_cond_init(&inboxB.cv, NULL);

  char work[] = "/tmp/kandro-c-files-XXXXXX";
  CHECK(mkdtemp(work) != NULL);
  char src[512], downA[512], downB[512];
  snprintf(src, sizeof src, "%s/payload.bin", work);
  snprintf(downA, sizeof downA, "%s/a", work);
  snprintf(downB, sizeof downB, "%s/b", work);
  writePattern(src, kFileSize);

  /* Unknown handles: failure values, nothing stored. */
  CHECK(Kandro_GetProfile(987654, "alice", 0) == NULL);
  CHECK(Kandro_JoinRoom(987654, "r") == -1);
  CHECK(Kandro_DownloadFile(987654, (char*)kFileID) == -1);
  CHECK(Kandro_ServerSupportsBlockList(987654) == 0);
  Kandro_SendFileAsync(987654, "bob", src);

  CHECK(kandro_profile_service_start() == 0);
  const char* addr = kandro_profile_service_ws_addr();
  unsigned long long a = newDownloadingClient(addr, "tok-a", downA);
  unsigned long long b = newDownloadingClient(addr, "tok-b", downB);
  CHECK(a != 0 && b != 0);
  registerAll(a, &inboxA);
  registerAll(b, &inboxB);
  CHECK(Kandro_ServerSupportsProfileMedia(a) == 0); /* nothing announced yet */
  CHECK(Kandro_Connect(a) == 0);
  CHECK(Kandro_Connect(b) == 0);
  CHECK(waitFor(&inboxA, &inboxA.connects, 1));
  CHECK(waitFor(&inboxB, &inboxB.connects, 1));
  CHECK(Kandro_ServerSupportsProfileMedia(a) == 1);
  CHECK(Kandro_ServerSupportsBlockList(a) == 1);
  CHECK(Kandro_ServerProfileMediaItems(a) == 12);

  files(a, b, src);
  profiles(a, b);
  contactsAndBlocks(a);
  rooms(a, b);

  Kandro_Close(a);
  Kandro_Close(b);
  CHECK(Kandro_BlockUser(a, "bob", 1) == NULL);
  kandro_profile_service_stop();
  char cleanup[600];
  snprintf(cleanup, sizeof cleanup, "rm -rf '%s'", work);
  CHECK(system(cleanup) == 0);
  printf("C host files test passed\n");
  return 0;
}
