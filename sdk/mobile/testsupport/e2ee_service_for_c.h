/*
 * The loopback service for the encryption C test program: two devices of
 * alice (tokens "tok-a" and "tok-a3") and bob ("tok-b"), with a HELLO that
 * offers end-to-end encryption. Test-only.
 */
#ifndef KANDRO_SDK_MOBILE_TESTSUPPORT_E2EE_SERVICE_FOR_C_H
#define KANDRO_SDK_MOBILE_TESTSUPPORT_E2EE_SERVICE_FOR_C_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the service; 0 on success, -1 when it could not start. */
int kandro_e2ee_service_start(void);
/* "127.0.0.1:<port>" of the WebSocket listener; valid until stop. */
const char* kandro_e2ee_service_ws_addr(void);
void kandro_e2ee_service_stop(void);

#ifdef __cplusplus
}
#endif

#endif
