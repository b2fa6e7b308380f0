/*
 * A C program as an application would be: two encrypted clients on the
 * loopback service place, answer and join a call through the C interface,
 * exchange audio frames both ways (checked byte for byte and in order, and
 * sealed on the wire), see every result code of a video frame send, ask for
 * the call's state and hang up. Compiled as C, linked to the static library.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sdk/mobile/kandro.h"
#include "sdk/mobile/testsupport/c_host_support.h"
#include "sdk/mobile/testsupport/call_service_for_c.h"
#include "sdk/mobile/testsupport/sealed_service_for_c.h"

enum { kFrames = 50, kAudioBytes = 160, kAliceStream = 4, kBobStream = 3 };

/* What one client heard. Every field is guarded by mu. */
typedef struct {
  pthread_mutex_t mu;
  pthread_cond_t cv;
  int invites, acks, answers, cancels, ends, statuses;
  char callID[64], peer[64], room[64], kind[32], reason[64], state[32], statusCall[64];
  int audio;    /* audio frames received in order and intact */
  int audioBad; /* frames out of order or with other bytes */
  unsigned int lastPts;
  int video;          /* video frames received */
  int videoKeyframes; /* of them, keyframes */
  int videoBad;
} inbox;

static inbox inboxA, inboxB;

C_HOST_INBOX_ACCESS(inbox, &inboxA, &inboxB)

static void onInvite(char* callID, char* callerID, char* roomID, char* kind, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->callID, sizeof in->callID, callID);
  copyText(in->peer, sizeof in->peer, callerID);
  copyText(in->room, sizeof in->room, roomID);
  copyText(in->kind, sizeof in->kind, kind);
  in->invites++;
  leave(in);
}

static void onInviteAck(char* callID, char* calleeID, char* roomID, char* kind, void* ctx) {
  (void)calleeID;
  (void)kind;
  inbox* in = enter(ctx);
  copyText(in->callID, sizeof in->callID, callID);
  copyText(in->room, sizeof in->room, roomID);
  in->acks++;
  leave(in);
}

static void onAnswered(char* callID, char* roomID, void* ctx) {
  inbox* in = enter(ctx);
  if (strcmp(callID, in->callID) != 0 || strcmp(roomID, in->room) != 0) in->answers = -1000;
  in->answers++;
  leave(in);
}

static void onCancelled(char* callID, char* reason, void* ctx) {
  (void)callID;
  inbox* in = enter(ctx);
  copyText(in->reason, sizeof in->reason, reason);
  in->cancels++;
  leave(in);
}

static void onEnded(char* callID, char* reason, void* ctx) {
  inbox* in = enter(ctx);
  if (strcmp(callID, in->callID) == 0) {
    copyText(in->reason, sizeof in->reason, reason);
    in->ends++;
  }
  leave(in);
}

static void onCallStatus(char* callID, char* state, void* ctx) {
  inbox* in = enter(ctx);
  copyText(in->statusCall, sizeof in->statusCall, callID);
  copyText(in->state, sizeof in->state, state);
  in->statuses++;
  leave(in);
}

/* Frame n (from 1) of either side: kAudioBytes bytes of n, pts 20·n. */
static void fillAudio(unsigned char* buf, int n) { memset(buf, n & 0xFF, kAudioBytes); }

static void onAudio(unsigned int stream, unsigned int seq, unsigned int pts, unsigned char* data,
                    int length, void* ctx) {
  (void)stream;
  (void)seq;
  inbox* in = enter(ctx);
  /* The data is the SDK's buffer: read it here, keep nothing of it. */
  const int n = in->audio + 1;
  unsigned char want[kAudioBytes];
  fillAudio(want, n);
  if (length == kAudioBytes && pts == 20u * (unsigned)n && memcmp(data, want, kAudioBytes) == 0) {
    in->audio++;
  } else {
    in->audioBad++;
  }
  in->lastPts = pts;
  leave(in);
}

static void onVideo(unsigned int stream, unsigned int seq, unsigned int pts, int keyframe,
                    unsigned char* data, int length, void* ctx) {
  (void)stream;
  (void)seq;
  (void)pts;
  inbox* in = enter(ctx);
  int ok = length > 0 && (keyframe == 0 || keyframe == 1);
  for (int i = 0; ok && i < length; ++i) ok = data[i] == (unsigned char)(i * 7);
  if (ok) {
    in->video++;
    in->videoKeyframes += keyframe;
  } else {
    in->videoBad++;
  }
  leave(in);
}

static unsigned long long newClient(const char* addr, const char* token, const char* user,
                                    inbox* in) {
  char config[512];
  snprintf(config, sizeof config,
           "{\"addr\":\"%s\",\"token\":\"%s\",\"mode\":\"ws\",\"insecure\":true}", addr, token);
  unsigned long long h = Kandro_NewClient(config);
  CHECK(h != 0);
  pthread_mutex_init(&in->mu, NULL);
  pthread_cond_init(&in->cv, NULL);
  Kandro_SetOnCallInvite(h, onInvite, in);
  Kandro_SetOnCallInviteAck(h, onInviteAck, in);
  Kandro_SetOnCallAnswered(h, onAnswered, in);
  Kandro_SetOnCallCancelled(h, onCancelled, in);
  Kandro_SetOnCallEnded(h, onEnded, in);
  Kandro_SetOnAudioFrame(h, onAudio, in);
  Kandro_SetOnVideoFrame(h, onVideo, in);
  Kandro_SetOnCallStatus(h, onCallStatus, in);
  CHECK(kandro_sealed_enable_e2ee(h, user) == 0);
  CHECK(Kandro_Connect(h) == 0);
  CHECK(kandro_sealed_wait_ready(h) == 1);
  return h;
}

/* The pattern frame of `len` bytes that onVideo checks. */
static unsigned char* videoFrame(int len) {
  unsigned char* buf = malloc((size_t)len);
  CHECK(buf != NULL);
  for (int i = 0; i < len; ++i) buf[i] = (unsigned char)(i * 7);
  return buf;
}

static void videoResultCodes(unsigned long long a) {
  enum { kSmall = 1000, kTooLarge = 76785, kLarge = 76000 };
  unsigned char* small = videoFrame(kSmall);
  unsigned char* big = videoFrame(kTooLarge);
  unsigned int pts = 1;

  /* 0: sent, keyframe and delta; the peer sees the keyframe flag. */
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 1, small, kSmall) == 0);
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 0, small, kSmall) == 0);
  CHECK(waitFor(&inboxB, &inboxB.video, 2));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(inboxB.videoKeyframes == 1 && inboxB.videoBad == 0);
  pthread_mutex_unlock(&inboxB.mu);
  /* -2: nothing to send; -1: unknown handle (looked up first). */
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts, 1, NULL, kSmall) == -2);
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts, 1, small, 0) == -2);
  CHECK(Kandro_SendVideoFrame(987654321ULL, kAliceStream, pts, 1, NULL, 0) == -1);
  /* -3: one byte over what an encrypted call fragments (76,800 with the
   * 16-byte tag); then 2: a delta frame waits for a keyframe. */
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 1, big, kTooLarge) == -3);
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 0, small, kSmall) == 2);
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 1, small, kSmall) == 0);
  /* The largest frame that goes. */
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 1, big, kTooLarge - 1) == 0);
  CHECK(waitFor(&inboxB, &inboxB.video, 4));
  /* 3: sent while the peer's keyframe request is pending. */
  kandro_call_ask_keyframe(a, kAliceStream);
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 0, small, kSmall) == 3);
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 1, small, kSmall) == 0);
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 0, small, kSmall) == 0);
  /* 1: large delta frames faster than the connection drains the queue. */
  int full = 0;
  for (int i = 0; i < 2000 && !full; ++i) {
    const int r = Kandro_SendVideoFrame(a, kAliceStream, pts++, 0, big, kLarge);
    CHECK(r == 0 || r == 1);
    full = r == 1;
  }
  CHECK(full);
  /* A keyframe clears the way again. */
  CHECK(Kandro_SendVideoFrame(a, kAliceStream, pts++, 1, small, kSmall) == 0);
  free(small);
  free(big);
}

int main(void) {
  CHECK(kandro_call_service_start() == 0);
  const char* addr = kandro_call_service_ws_addr();
  unsigned long long a = newClient(addr, "tok-a", "alice", &inboxA);
  unsigned long long b = newClient(addr, "tok-b", "bob", &inboxB);
  CHECK(kandro_sealed_wait_peer(a, "bob") == 1);
  CHECK(kandro_sealed_wait_peer(b, "alice") == 1);

  /* Unknown handles fail without effect. */
  CHECK(Kandro_StartCall(987654321ULL, "bob", "room-ab", "audio") == -1);
  CHECK(Kandro_HangUp(987654321ULL, kAliceStream) == -1);
  CHECK(Kandro_VideoTarget(987654321ULL) == -1);

  /* Place, answer, join. */
  CHECK(Kandro_StartCall(a, "bob", "room-ab", "video") == 0);
  CHECK(waitFor(&inboxB, &inboxB.invites, 1));
  CHECK(waitFor(&inboxA, &inboxA.acks, 1));
  char callID[64];
  pthread_mutex_lock(&inboxB.mu);
  copyText(callID, sizeof callID, inboxB.callID);
  CHECK(strcmp(inboxB.peer, "alice") == 0);
  CHECK(strcmp(inboxB.room, "room-ab") == 0);
  CHECK(strcmp(inboxB.kind, "video") == 0);
  pthread_mutex_unlock(&inboxB.mu);
  pthread_mutex_lock(&inboxA.mu);
  CHECK(strcmp(inboxA.callID, callID) == 0);
  pthread_mutex_unlock(&inboxA.mu);

  CHECK(Kandro_AnswerCall(b, callID, "room-ab", "video", kBobStream) == 0);
  CHECK(waitFor(&inboxA, &inboxA.answers, 1));
  CHECK(Kandro_JoinCallMedia(a, callID, "room-ab", kAliceStream) == 0);
  CHECK(kandro_call_wait_encrypted(a, callID) == 1);
  CHECK(kandro_call_wait_encrypted(b, callID) == 1);

  /* The service's view of the call. */
  CHECK(Kandro_QueryCallStatus(a, callID) == 0);
  CHECK(waitFor(&inboxA, &inboxA.statuses, 1));
  pthread_mutex_lock(&inboxA.mu);
  CHECK(strcmp(inboxA.statusCall, callID) == 0);
  CHECK(strcmp(inboxA.state, "answered") == 0);
  pthread_mutex_unlock(&inboxA.mu);

  /* Audio both ways; -2 for nothing to send. */
  unsigned char frameBuf[kAudioBytes];
  CHECK(Kandro_SendAudioFrame(a, kAliceStream, 1, NULL, kAudioBytes) == -2);
  CHECK(Kandro_SendAudioFrame(a, kAliceStream, 1, frameBuf, 0) == -2);
  for (int n = 1; n <= kFrames; ++n) {
    fillAudio(frameBuf, n);
    CHECK(Kandro_SendAudioFrame(a, kAliceStream, 20u * (unsigned)n, frameBuf, kAudioBytes) == 0);
    CHECK(Kandro_SendAudioFrame(b, kBobStream, 20u * (unsigned)n, frameBuf, kAudioBytes) == 0);
  }
  CHECK(waitFor(&inboxA, &inboxA.audio, kFrames));
  CHECK(waitFor(&inboxB, &inboxB.audio, kFrames));
  pthread_mutex_lock(&inboxA.mu);
  CHECK(inboxA.audioBad == 0);
  pthread_mutex_unlock(&inboxA.mu);
  pthread_mutex_lock(&inboxB.mu);
  CHECK(inboxB.audioBad == 0);
  pthread_mutex_unlock(&inboxB.mu);
  int sealed = 0;
  const int relayed = kandro_call_relayed_media(&sealed);
  CHECK(relayed >= 2 * kFrames);
  CHECK(sealed == relayed);

  videoResultCodes(a);

  /* The bitrate ranges start the encoder target: 400 kbit/s at most, on the
   * 640x480 step (index 2, packed as 3), with 32 kbit/s audio. The call is
   * live, so bob's reports of the frames dropped above may already have cut
   * the bit rate: it lies between the floor and the start. */
  Kandro_SetVideoBitrateRange(a, Kandro_VideoQualityFloor(), 1000000,
                              Kandro_VideoQualityCeiling(1280, 720));
  Kandro_SetAudioBitrateRange(a, 32000);
  const long long target = Kandro_VideoTarget(a);
  const long long bps = target & 0xFFFFFFFFLL;
  CHECK(bps >= Kandro_VideoQualityFloor() && bps <= 400000);
  CHECK(target - bps == (1LL << 32) + (3LL << 41) + (32LL << 56));
  CHECK(Kandro_VideoQualityStepSize(2) == (640LL << 32) + 480);

  /* Hang-up ends the call on both sides with the default reason. */
  CHECK(Kandro_HangUp(a, kAliceStream) == 0);
  CHECK(waitFor(&inboxA, &inboxA.ends, 1));
  CHECK(waitFor(&inboxB, &inboxB.ends, 1));
  pthread_mutex_lock(&inboxB.mu);
  CHECK(strcmp(inboxB.reason, "hangup") == 0);
  pthread_mutex_unlock(&inboxB.mu);

  Kandro_Close(a);
  Kandro_Close(b);
  kandro_call_service_stop();
  printf("c_host_calls_test: ok\n");
  return 0;
}
