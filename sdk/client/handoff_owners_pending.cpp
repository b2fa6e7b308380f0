// Owners of handed-on frames that this client does not have yet: their frames
// are dropped here. Each definition leaves this file when its owner arrives.
#include "sdk/client/client.h"

namespace kandro::client {

void Client::handleProfileFrame(const frame::Frame&) {}
void Client::handleContactsFrame(const frame::Frame&) {}
void Client::handleKeysFrame(const frame::Frame&) {}
void Client::handleGroupOpReply(const frame::Frame&) {}
void Client::handleGroupMessage(const frame::Frame&) {}
void Client::handleGroupTyping(const frame::Frame&) {}
void Client::handleModerationReply(const frame::Frame&) {}
void Client::handleLegacyFileFrame(const frame::Frame&) {}
void Client::handleFileUploadMetadata(const frame::Frame&) {}
void Client::handleFileUploadChunk(const frame::Frame&) {}
void Client::handleFileUploadEnd(const frame::Frame&) {}
void Client::handleFileAvailable(const frame::Frame&) {}
void Client::handleFileDownloadRequest(const frame::Frame&) {}
void Client::handleFileChunkServer(const frame::Frame&) {}
void Client::handleFileDownloadEnd(const frame::Frame&) {}
void Client::handleFileAck(const frame::Frame&) {}
void Client::handleFileCancel(const frame::Frame&) {}
void Client::handOffRelayFrame(const frame::Frame&) {}

}  // namespace kandro::client
