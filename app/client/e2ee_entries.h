// The C entry points of the SDK's ten encryption callbacks, registered with
// an `E2EEEventSink` as their context: their events belong to no particular
// client and always reach the run's encryption status and message marks,
// whatever became of the client that raised them. A NULL context drops the
// events that would reach them.
//
// Each copies its C strings at once (NULL reads as "" or the event's default)
// and posts one job to the main thread; events without the values they need
// are dropped on the SDK thread. Each has the signature of the matching
// Kandro... callback type of kandro.h.
//
// Thread safety: every entry may run on any SDK thread, concurrently with the
// others; the jobs run on the main thread in posting order.
#pragma once

#include <string>

namespace kandro::app {

class E2EEMessageMarks;
class E2EEStatus;

// Where the encryption events of the clients go: the run's status (on the
// main thread; it also tells of refused sends and sealed media documents)
// and its message marks (on the SDK thread, before the SDK lets go of the
// bytes). Both must outlive every client given this sink; the status's jobs
// still queued when it goes are dropped.
struct E2EEEventSink {
  E2EEStatus& status;
  E2EEMessageMarks& marks;
};

}  // namespace kandro::app

namespace kandro::app::entries {

void onE2EEState(char* state, void* ctx);
void onPeerKeys(char* peerId, char* what, void* ctx);
void onE2EEError(char* text, long long retryAfter, void* ctx);
void onE2EEBackup(char* event, long long retryAfter, void* ctx);
void onE2EEAccountKeyCreated(void* ctx);
void onE2EEPending(char* sender, char* target, char* messageId, char* kind, long long timestamp,
                   unsigned char* data, int length, void* ctx);
void onE2EELost(char* messageId, void* ctx);
void onE2EESendFailed(char* messageId, char* reason, void* ctx);
void onE2EEVerify(char* document, void* ctx);
void onSealedMediaSent(char* document, void* ctx);

// Writes `line` and a newline to the standard output (the console log) and
// flushes it. Thread-safe.
void writeConsoleLine(const std::string& line);

}  // namespace kandro::app::entries
