/*
 * The loopback service for C test programs that use files, profiles and
 * contacts: two accounts (token "tok-a" is user "alice", "tok-b" is "bob")
 * and a HELLO that announces profile media and a block list. Test-only.
 */
#ifndef KANDRO_SDK_MOBILE_TESTSUPPORT_PROFILE_SERVICE_FOR_C_H
#define KANDRO_SDK_MOBILE_TESTSUPPORT_PROFILE_SERVICE_FOR_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the service; 0 on success, -1 when it could not start. */
int kandro_profile_service_start(void);
/* "127.0.0.1:<port>" of the WebSocket listener; valid until stop. */
const char* kandro_profile_service_ws_addr(void);
void kandro_profile_service_stop(void);

#ifdef __cplusplus
}
#endif

#endif
