#include "pkg/frame/frame_types.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace kandro::frame {
namespace {

struct Named {
  FrameType type;
  std::string_view name;
};

// Sorted by type.
constexpr Named kNames[] = {
    {FrameStreamOpen, "FrameStreamOpen"},
    {FrameStreamClose, "FrameStreamClose"},
    {FrameData, "FrameData"},
    {FramePing, "FramePing"},
    {FramePong, "FramePong"},
    {FrameHello, "FrameHello"},
    {FrameAuth, "FrameAuth"},
    {FrameHeartbeat, "FrameHeartbeat"},
    {FrameRoute, "FrameRoute"},
    {FrameError, "FrameError"},
    {FrameDeliveryReceipt, "FrameDeliveryReceipt"},
    {FrameJoinRoom, "FrameJoinRoom"},
    {FrameLeaveRoom, "FrameLeaveRoom"},
    {FrameRoomList, "FrameRoomList"},
    {FrameRoomUpdate, "FrameRoomUpdate"},
    {FrameRoomMessage, "FrameRoomMessage"},
    {FramePresence, "FramePresence"},
    {FrameTyping, "FrameTyping"},
    {FrameUserSearch, "FrameUserSearch"},
    {FrameDeleteMessage, "FrameDeleteMessage"},
    {FrameMessageDeleted, "FrameMessageDeleted"},
    {FrameClearChat, "FrameClearChat"},
    {FrameChatCleared, "FrameChatCleared"},
    {FrameCreateRoom, "FrameCreateRoom"},
    {FrameUpdateRoomMeta, "FrameUpdateRoomMeta"},
    {FrameKickMember, "FrameKickMember"},
    {FrameChangeRole, "FrameChangeRole"},
    {FrameDeleteRoom, "FrameDeleteRoom"},
    {FrameRoomDeleted, "FrameRoomDeleted"},
    {FramePushRegister, "FramePushRegister"},
    {FramePushRegistered, "FramePushRegistered"},
    {FramePushUnregister, "FramePushUnregister"},
    {FrameProfile, "FrameProfile"},
    {FrameContacts, "FrameContacts"},
    {FrameKeys, "FrameKeys"},
    {FrameExternalProtocol, "FrameExternalProtocol"},
    {FrameExternalProtocolBatch, "FrameExternalProtocolBatch"},
    {FrameJoinSwarm, "FrameJoinSwarm"},
    {FrameLeaveSwarm, "FrameLeaveSwarm"},
    {FrameCallInvite, "FrameCallInvite"},
    {FrameCallInviteAck, "FrameCallInviteAck"},
    {FrameCallAnswered, "FrameCallAnswered"},
    {FrameJoinMedia, "FrameJoinMedia"},
    {FrameCallRedirect, "FrameCallRedirect"},
    {FrameCallCancel, "FrameCallCancel"},
    {FrameCallEnded, "FrameCallEnded"},
    {FrameCallTimeout, "FrameCallTimeout"},
    {FrameAudio, "FrameAudio"},
    {FrameVideo, "FrameVideo"},
    {FrameCallStatusQuery, "FrameCallStatusQuery"},
    {FrameCallStatus, "FrameCallStatus"},
    {FrameKeyframeRequest, "FrameKeyframeRequest"},
    {FrameMediaFeedback, "FrameMediaFeedback"},
    {FrameGroupOp, "FrameGroupOp"},
    {FrameGroupMessage, "FrameGroupMessage"},
    {FrameGroupTyping, "FrameGroupTyping"},
    {FrameModerationOp, "FrameModerationOp"},
    {FrameFileMetadata, "FrameFileMetadata"},
    {FrameFileChunk, "FrameFileChunk"},
    {FrameFileEnd, "FrameFileEnd"},
    {FrameFileUploadMetadata, "FrameFileUploadMetadata"},
    {FrameFileUploadChunk, "FrameFileUploadChunk"},
    {FrameFileUploadEnd, "FrameFileUploadEnd"},
    {FrameFileAvailable, "FrameFileAvailable"},
    {FrameFileDownloadRequest, "FrameFileDownloadRequest"},
    {FrameFileChunkServer, "FrameFileChunkServer"},
    {FrameFileDownloadEnd, "FrameFileDownloadEnd"},
    {FrameFileAck, "FrameFileAck"},
    {FrameFileCancel, "FrameFileCancel"},
    {RegisterCheckUsername, "RegisterCheckUsername"},
    {RegisterCheckUsernameResult, "RegisterCheckUsernameResult"},
    {RegisterSubmitEmail, "RegisterSubmitEmail"},
    {RegisterEmailResult, "RegisterEmailResult"},
    {RegisterConfirm, "RegisterConfirm"},
    {RegisterComplete, "RegisterComplete"},
    {Login, "Login"},
    {LoginResult, "LoginResult"},
    {Refresh, "Refresh"},
    {RefreshResult, "RefreshResult"},
    {Logout, "Logout"},
    {RecoveryStart, "RecoveryStart"},
    {RecoveryStartResult, "RecoveryStartResult"},
    {RecoveryConfirm, "RecoveryConfirm"},
    {RecoveryConfirmResult, "RecoveryConfirmResult"},
    {AccountDelete, "AccountDelete"},
    {AccountDeleteResult, "AccountDeleteResult"},
    {ChangePassword, "ChangePassword"},
    {ChangePasswordResult, "ChangePasswordResult"},
    {ChangeEmail, "ChangeEmail"},
    {ChangeEmailResult, "ChangeEmailResult"},
    {ChangeEmailConfirm, "ChangeEmailConfirm"},
    {ChangeEmailConfirmResult, "ChangeEmailConfirmResult"},
    {RecoveryRedeem, "RecoveryRedeem"},
    {RecoveryRedeemResult, "RecoveryRedeemResult"},
    {RecoverByCodeword, "RecoverByCodeword"},
    {RecoverByCodewordResult, "RecoverByCodewordResult"},
    {Sessions, "Sessions"},
    {SessionsResult, "SessionsResult"},
    {LogoutResult, "LogoutResult"},
    {LogoutConfirm, "LogoutConfirm"},
    {Terms, "Terms"},
    {TermsResult, "TermsResult"},
    {RecoverByEmail, "RecoverByEmail"},
    {RecoverByEmailResult, "RecoverByEmailResult"},
};

constexpr bool sortedByType() {
  for (size_t i = 1; i < std::size(kNames); ++i) {
    if (kNames[i - 1].type >= kNames[i].type) return false;
  }
  return true;
}
static_assert(sortedByType(), "kNames must be sorted by type");

// Display names of the identity connection, indexed by type minus 256; the
// account types of the main connection and the e-mail change confirmation
// have none.
constexpr std::string_view kIdentityNames[35] = {
    "RegisterCheckUsername",
    "RegisterCheckUsernameResult",
    "RegisterSubmitEmail",
    "RegisterEmailResult",
    "RegisterConfirm",
    "RegisterComplete",
    "Login",
    "LoginResult",
    "Refresh",
    "RefreshResult",
    {},  // 266
    "RecoveryStart",
    "RecoveryStartResult",
    "RecoveryConfirm",
    "RecoveryConfirmResult",
    {},  // 271
    {},
    {},
    {},
    {},
    {},
    {},
    {},  // 278
    "RecoveryRedeem",
    "RecoveryRedeemResult",
    "RecoverByCodeword",
    "RecoverByCodewordResult",
    {},  // 283
    {},  // 284
    "LogoutResult",
    "LogoutConfirm",
    {},  // 287
    {},  // 288
    "RecoverByEmail",
    "RecoverByEmailResult",
};

std::string hexName(FrameType t) { return fmt::format("frame(0x{:X})", t); }

}  // namespace

std::string frameName(FrameType t) {
  if (isSwarmEvent(t)) return "FrameSwarmEvent";
  auto it = std::lower_bound(std::begin(kNames), std::end(kNames), t,
                             [](const Named& n, FrameType v) { return n.type < v; });
  if (it != std::end(kNames) && it->type == t) return std::string(it->name);
  return hexName(t);
}

std::string identityFrameName(FrameType t) {
  if (t >= RegisterCheckUsername && t <= RecoverByEmailResult) {
    std::string_view n = kIdentityNames[t - RegisterCheckUsername];
    if (!n.empty()) return std::string(n);
  }
  return hexName(t);
}

}  // namespace kandro::frame
