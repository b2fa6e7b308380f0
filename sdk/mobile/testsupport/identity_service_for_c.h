/*
 * The loopback service with its identity side, for C test programs: starts
 * the in-process test service without preset accounts, points the identity
 * dial at its literal addresses (it listens on ephemeral ports), and lets
 * the program read the service's mailbox and cut a user's connections.
 * Test-only.
 */
#ifndef KANDRO_SDK_MOBILE_TESTSUPPORT_IDENTITY_SERVICE_FOR_C_H
#define KANDRO_SDK_MOBILE_TESTSUPPORT_IDENTITY_SERVICE_FOR_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the service; 0 on success, -1 when it could not start. */
int kandro_test_identity_service_start(void);
/* "127.0.0.1:<port>" of the WebSocket listener; valid until stop. */
const char* kandro_test_identity_service_ws_addr(void);
/* The newest token mailed to `email` (malloc'ed, the caller frees), or NULL
 * when none was mailed. */
char* kandro_test_identity_service_last_mail(const char* email);
/* Cuts every open connection of `user` as a network failure would; how many. */
int kandro_test_identity_service_drop_user(const char* user);
void kandro_test_identity_service_stop(void);

#ifdef __cplusplus
}
#endif

#endif
