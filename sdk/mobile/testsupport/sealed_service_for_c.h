/*
 * The loopback service for the sealed media C test program: three accounts
 * (token "tok-a" is user "alice", "tok-b" is "bob", "tok-c" is "carol") and a
 * HELLO that offers end-to-end encryption, plus what the C interface does not
 * offer yet: turning end-to-end encryption on for a handle's client (keys in
 * memory) and waiting until it knows a peer's keys. Test-only.
 */
#ifndef KANDRO_SDK_MOBILE_TESTSUPPORT_SEALED_SERVICE_FOR_C_H
#define KANDRO_SDK_MOBILE_TESTSUPPORT_SEALED_SERVICE_FOR_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the service; 0 on success, -1 when it could not start. */
int kandro_sealed_service_start(void);
/* "127.0.0.1:<port>" of the WebSocket listener; valid until stop. */
const char* kandro_sealed_service_ws_addr(void);
void kandro_sealed_service_stop(void);
/* Gives the client of handle h a key manager for `user`; call before
 * Kandro_Connect. 0, or -1 for an unknown handle or a failure. */
int kandro_sealed_enable_e2ee(unsigned long long h, const char* user);
/* Waits (up to 30 s) until the client of h holds its account key. 1 when it
 * does, 0 otherwise. */
int kandro_sealed_wait_ready(unsigned long long h);
/* Asks for `peer`'s keys and waits (up to 30 s) until the client of h knows
 * them; the peer must be ready first. 1 when it does, 0 otherwise. */
int kandro_sealed_wait_peer(unsigned long long h, const char* peer);

#ifdef __cplusplus
}
#endif

#endif
