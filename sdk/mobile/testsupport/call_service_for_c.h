/*
 * The loopback service for the calls C test program: two accounts (token
 * "tok-a" is user "alice", "tok-b" is "bob") and a HELLO that offers
 * end-to-end encryption and encrypted calls, plus what the C interface does
 * not reach: waiting until a call is encrypted on a handle's client, the
 * peer's keyframe request, and what the service relayed. Encryption is
 * turned on with the sealed media test support (sealed_service_for_c.h).
 * Test-only.
 */
#ifndef KANDRO_SDK_MOBILE_TESTSUPPORT_CALL_SERVICE_FOR_C_H
#define KANDRO_SDK_MOBILE_TESTSUPPORT_CALL_SERVICE_FOR_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the service; 0 on success, -1 when it could not start. */
int kandro_call_service_start(void);
/* "127.0.0.1:<port>" of the WebSocket listener; valid until stop. */
const char* kandro_call_service_ws_addr(void);
void kandro_call_service_stop(void);
/* Waits (up to 30 s) until the call is encrypted on the client of h. 1 when
 * it is, 0 otherwise. */
int kandro_call_wait_encrypted(unsigned long long h, const char* callID);
/* As if the peer asked the client of h for a keyframe on its stream. */
void kandro_call_ask_keyframe(unsigned long long h, unsigned int streamID);
/* The media frames the service relayed so far; *sealed gets how many of
 * them carried the sealed flag. */
int kandro_call_relayed_media(int* sealed);

#ifdef __cplusplus
}
#endif

#endif
