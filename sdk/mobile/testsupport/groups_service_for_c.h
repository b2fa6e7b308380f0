/*
 * The loopback service for the groups C test program: accounts "alice"
 * (token "tok-a") and "bob" ("tok-b") and a HELLO that offers groups,
 * end-to-end encryption and encrypted groups, plus what the C interface does
 * not offer in this program: turning end-to-end encryption on for a
 * handle's client (keys in memory). Test-only.
 */
#ifndef KANDRO_SDK_MOBILE_TESTSUPPORT_GROUPS_SERVICE_FOR_C_H
#define KANDRO_SDK_MOBILE_TESTSUPPORT_GROUPS_SERVICE_FOR_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the service; 0 on success, -1 when it could not start. */
int kandro_groups_service_start(void);
/* "127.0.0.1:<port>" of the WebSocket listener; valid until stop. */
const char* kandro_groups_service_ws_addr(void);
void kandro_groups_service_stop(void);
/* Gives the client of handle h a key manager for `user` (call before
 * Kandro_Connect). 0, or -1 for an unknown handle or a failure. */
int kandro_groups_enable_e2ee(unsigned long long h, const char* user);
/* Waits (up to 30 s) until the client of h holds its account key; 1 or 0. */
int kandro_groups_wait_ready(unsigned long long h);

#ifdef __cplusplus
}
#endif

#endif
