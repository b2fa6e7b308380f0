// Purpose labels of the end-to-end encryption library.
//
// Each label opens the input of one signature, seal, key derivation or
// additional data, so that bytes made for one purpose never verify or open
// for another. They are fixed ASCII strings shared by every client: changing
// one makes everything made under it unreadable. All of them live here so
// that no two purposes can ever share a string by accident, and each length is
// pinned because the formats fix it.
#pragma once

#include <string_view>

namespace kandro::e2ee::labels {

// Device ids derived from a login session.
inline constexpr std::string_view kDeviceId = "kandro/device/id/v1.0";
// Directory records (signed by the account key).
inline constexpr std::string_view kDirectorySignature = "kandro/directory-sig/1";
// Key packets.
inline constexpr std::string_view kKeyPacketSeal = "kandro/key/seal/v1";
inline constexpr std::string_view kKeyPacketSignature = "kandro/key/signed/v01";
// History packets.
inline constexpr std::string_view kHistorySeal = "kandro/history/seal/v1";
inline constexpr std::string_view kHistorySignature = "kandro/history/sign/v1";
// Recovery codeword keys and the sealed backup.
inline constexpr std::string_view kBackup = "kandro/backup/key/v01";
inline constexpr std::string_view kCodewordProof = "kandro/codeword/proof/v1.0.0";
inline constexpr std::string_view kBackupKeyId = "kandro/backup/key-id/v1.0";
inline constexpr std::string_view kBackupSeal = "kandro/backup/seal/v1.0.00";
// Backup key packets.
inline constexpr std::string_view kBackupKeysSeal = "kandro/bkey/seal/v1";
inline constexpr std::string_view kBackupKeysSignature = "kandro/bkey/signed/v01";
// Device linking.
inline constexpr std::string_view kLinkCodePrefix = "kandro-link:1:";
inline constexpr std::string_view kLinkKeys = "kandro/link/keys/v1.0.00";
inline constexpr std::string_view kLink = "kandro/link/seal/v1";
// Call keys and call media.
inline constexpr std::string_view kCallKey = "kandro/call/key/v01";
inline constexpr std::string_view kCallSignature = "kandro/call/signed/v01";
inline constexpr std::string_view kCallMedia = "kandro/call/media/v1.0.0";
// Sealed file streams.
inline constexpr std::string_view kFileStream = "kandro/file/seal/v1";
// Group epochs, group chains and group cards.
inline constexpr std::string_view kEpochKey = "kandro/epoch/key/v01";
inline constexpr std::string_view kEpochSignature = "kandro/epoch/signed/v01";
inline constexpr std::string_view kGroupChain = "kandro/group/chain/v1.0.00";
inline constexpr std::string_view kGroupCard = "kandro/group/card/1";
// Sender-key messages: message keys and the additional data of the envelope.
inline constexpr std::string_view kMessageKey = "kandro/msg/key/v01";
inline constexpr std::string_view kEnvelopeAad = "kandro/msg/aad/v01";
// Short-authentication-string check.
inline constexpr std::string_view kSasCommit = "kandro/sas/commit/v1.0.00";
inline constexpr std::string_view kSasSecret = "kandro/sas/key/v01";
inline constexpr std::string_view kSasMac = "kandro/sas/mac/v1.0.00";
// Safety code and safety board.
inline constexpr std::string_view kSafetyCode = "kandro/safety-code/v1";
inline constexpr std::string_view kSafetyBoard = "kandro/safety/board1";

static_assert(kDeviceId.size() == 21);
static_assert(kDirectorySignature.size() == 22);
static_assert(kKeyPacketSeal.size() == 18);
static_assert(kKeyPacketSignature.size() == 21);
static_assert(kHistorySeal.size() == 22);
static_assert(kHistorySignature.size() == 22);
static_assert(kBackup.size() == 21);
static_assert(kCodewordProof.size() == 28);
static_assert(kBackupKeyId.size() == 25);
static_assert(kBackupSeal.size() == 26);
static_assert(kBackupKeysSeal.size() == 19);
static_assert(kBackupKeysSignature.size() == 22);
static_assert(kLinkCodePrefix.size() == 14);
static_assert(kLinkKeys.size() == 24);
static_assert(kLink.size() == 19);
static_assert(kCallKey.size() == 19);
static_assert(kCallSignature.size() == 22);
static_assert(kCallMedia.size() == 24);
static_assert(kFileStream.size() == 19);
static_assert(kEpochKey.size() == 20);
static_assert(kEpochSignature.size() == 23);
static_assert(kGroupChain.size() == 26);
static_assert(kGroupCard.size() == 19);
static_assert(kMessageKey.size() == 18);
static_assert(kEnvelopeAad.size() == 18);
static_assert(kSasCommit.size() == 25);
static_assert(kSasSecret.size() == 18);
static_assert(kSasMac.size() == 22);
static_assert(kSafetyCode.size() == 21);
static_assert(kSafetyBoard.size() == 20);

}  // namespace kandro::e2ee::labels
