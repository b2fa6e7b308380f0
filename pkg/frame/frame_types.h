// The catalogue of frame types. The numbers are the protocol; the names are
// what log texts quote ("received FrameCallInvite").
//
// Thread safety: constants and pure functions.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/frame/frame.h"

namespace kandro::frame {

constexpr FrameType FrameStreamOpen = 1;
constexpr FrameType FrameStreamClose = 2;
constexpr FrameType FrameData = 3;
constexpr FrameType FramePing = 6;
constexpr FrameType FramePong = 7;
constexpr FrameType FrameHello = 8;
constexpr FrameType FrameAuth = 9;
constexpr FrameType FrameHeartbeat = 10;
constexpr FrameType FrameRoute = 11;
constexpr FrameType FrameError = 12;
constexpr FrameType FrameDeliveryReceipt = 14;
constexpr FrameType FrameJoinRoom = 17;
constexpr FrameType FrameLeaveRoom = 18;
constexpr FrameType FrameRoomList = 19;
constexpr FrameType FrameRoomUpdate = 20;
constexpr FrameType FrameRoomMessage = 21;
constexpr FrameType FramePresence = 22;
constexpr FrameType FrameTyping = 23;
constexpr FrameType FrameUserSearch = 25;
constexpr FrameType FrameDeleteMessage = 26;
constexpr FrameType FrameMessageDeleted = 27;
constexpr FrameType FrameClearChat = 28;
constexpr FrameType FrameChatCleared = 29;
constexpr FrameType FrameCreateRoom = 31;
constexpr FrameType FrameUpdateRoomMeta = 32;
constexpr FrameType FrameKickMember = 33;
constexpr FrameType FrameChangeRole = 34;
constexpr FrameType FrameDeleteRoom = 35;
constexpr FrameType FrameRoomDeleted = 36;
constexpr FrameType FramePushRegister = 37;
constexpr FrameType FramePushRegistered = 38;
constexpr FrameType FramePushUnregister = 39;
constexpr FrameType FrameProfile = 40;
constexpr FrameType FrameContacts = 41;
constexpr FrameType FrameKeys = 42;
// Swarm events are the eleven types 48 to 58, all named FrameSwarmEvent.
constexpr FrameType FrameSwarmEventFirst = 48;
constexpr FrameType FrameSwarmEventLast = 58;
constexpr FrameType FrameExternalProtocol = 59;
constexpr FrameType FrameExternalProtocolBatch = 60;
constexpr FrameType FrameJoinSwarm = 61;
constexpr FrameType FrameLeaveSwarm = 62;
constexpr FrameType FrameCallInvite = 64;
constexpr FrameType FrameCallInviteAck = 65;
constexpr FrameType FrameCallAnswered = 67;
constexpr FrameType FrameJoinMedia = 68;
constexpr FrameType FrameCallRedirect = 69;
constexpr FrameType FrameCallCancel = 70;
constexpr FrameType FrameCallEnded = 71;
constexpr FrameType FrameCallTimeout = 72;
constexpr FrameType FrameAudio = 74;
constexpr FrameType FrameVideo = 75;
constexpr FrameType FrameCallStatusQuery = 76;
constexpr FrameType FrameCallStatus = 77;
constexpr FrameType FrameKeyframeRequest = 78;
constexpr FrameType FrameMediaFeedback = 79;
constexpr FrameType FrameGroupOp = 112;
constexpr FrameType FrameGroupMessage = 113;
constexpr FrameType FrameGroupTyping = 114;
constexpr FrameType FrameModerationOp = 128;
constexpr FrameType FrameFileMetadata = 240;
constexpr FrameType FrameFileChunk = 241;
constexpr FrameType FrameFileEnd = 242;
constexpr FrameType FrameFileUploadMetadata = 243;
constexpr FrameType FrameFileUploadChunk = 244;
constexpr FrameType FrameFileUploadEnd = 245;
constexpr FrameType FrameFileAvailable = 246;
constexpr FrameType FrameFileDownloadRequest = 247;
constexpr FrameType FrameFileChunkServer = 248;
constexpr FrameType FrameFileDownloadEnd = 249;
constexpr FrameType FrameFileAck = 250;
constexpr FrameType FrameFileCancel = 252;

// Identity and account types (256 to 290).
constexpr FrameType RegisterCheckUsername = 256;
constexpr FrameType RegisterCheckUsernameResult = 257;
constexpr FrameType RegisterSubmitEmail = 258;
constexpr FrameType RegisterEmailResult = 259;
constexpr FrameType RegisterConfirm = 260;
constexpr FrameType RegisterComplete = 261;
constexpr FrameType Login = 262;
constexpr FrameType LoginResult = 263;
constexpr FrameType Refresh = 264;
constexpr FrameType RefreshResult = 265;
constexpr FrameType Logout = 266;
constexpr FrameType RecoveryStart = 267;
constexpr FrameType RecoveryStartResult = 268;
constexpr FrameType RecoveryConfirm = 269;
constexpr FrameType RecoveryConfirmResult = 270;
constexpr FrameType AccountDelete = 271;
constexpr FrameType AccountDeleteResult = 272;
constexpr FrameType ChangePassword = 273;
constexpr FrameType ChangePasswordResult = 274;
constexpr FrameType ChangeEmail = 275;
constexpr FrameType ChangeEmailResult = 276;
constexpr FrameType ChangeEmailConfirm = 277;
constexpr FrameType ChangeEmailConfirmResult = 278;
constexpr FrameType RecoveryRedeem = 279;
constexpr FrameType RecoveryRedeemResult = 280;
constexpr FrameType RecoverByCodeword = 281;
constexpr FrameType RecoverByCodewordResult = 282;
constexpr FrameType Sessions = 283;
constexpr FrameType SessionsResult = 284;
constexpr FrameType LogoutResult = 285;
constexpr FrameType LogoutConfirm = 286;
constexpr FrameType Terms = 287;
constexpr FrameType TermsResult = 288;
constexpr FrameType RecoverByEmail = 289;
constexpr FrameType RecoverByEmailResult = 290;

constexpr bool isSwarmEvent(FrameType t) {
  return t >= FrameSwarmEventFirst && t <= FrameSwarmEventLast;
}

// Audio and video frames take the media path whatever their flags say.
constexpr bool isMediaType(FrameType t) { return t == FrameAudio || t == FrameVideo; }

// Types that the operation-error frame (FrameError) may name as the failed
// operation; such an error goes to the operation-error listener instead of
// failing the connection.
inline constexpr std::array<FrameType, 39> kOpErrorTypes = {
    FrameStreamOpen,
    FrameStreamClose,
    FrameJoinRoom,
    FrameLeaveRoom,
    FramePresence,
    FrameTyping,
    FrameUserSearch,
    FrameDeleteMessage,
    FrameClearChat,
    FrameCreateRoom,
    FrameUpdateRoomMeta,
    FrameKickMember,
    FrameChangeRole,
    FrameDeleteRoom,
    FramePushRegister,
    FramePushUnregister,
    FrameProfile,
    FrameContacts,
    FrameKeys,
    FrameJoinSwarm,
    FrameLeaveSwarm,
    FrameCallInvite,
    FrameCallAnswered,
    FrameCallRedirect,
    FrameCallCancel,
    FrameCallEnded,
    FrameCallTimeout,
    FrameCallStatusQuery,
    FrameGroupOp,
    FrameGroupMessage,
    FrameGroupTyping,
    FrameModerationOp,
    FrameFileUploadMetadata,
    FrameFileUploadChunk,
    FrameFileUploadEnd,
    Logout,
    AccountDelete,
    Sessions,
    Terms,
};

constexpr bool isOpErrorType(FrameType t) {
  for (FrameType x : kOpErrorTypes) {
    if (x == t) return true;
  }
  return false;
}

// A request type and the type that answers it.
struct RequestAnswer {
  FrameType request;
  FrameType answer;
};

// Pairs on the identity connection.
inline constexpr std::array<RequestAnswer, 12> kIdentityRequestAnswers = {{
    {RegisterCheckUsername, RegisterCheckUsernameResult},
    {RegisterSubmitEmail, RegisterEmailResult},
    {RegisterConfirm, RegisterComplete},
    {Login, LoginResult},
    {Refresh, RefreshResult},
    {RecoveryStart, RecoveryStartResult},
    {RecoveryConfirm, RecoveryConfirmResult},
    {ChangeEmailConfirm, ChangeEmailConfirmResult},
    {RecoveryRedeem, RecoveryRedeemResult},
    {RecoverByCodeword, RecoverByCodewordResult},
    {LogoutConfirm, LogoutResult},
    {RecoverByEmail, RecoverByEmailResult},
}};

// Account pairs on the main connection.
inline constexpr std::array<RequestAnswer, 6> kMainRequestAnswers = {{
    {Logout, LogoutResult},
    {AccountDelete, AccountDeleteResult},
    {ChangePassword, ChangePasswordResult},
    {ChangeEmail, ChangeEmailResult},
    {Sessions, SessionsResult},
    {Terms, TermsResult},
}};

// The answer type of a request in `pairs`, or nothing.
template <size_t N>
constexpr std::optional<FrameType> answerTypeOf(const std::array<RequestAnswer, N>& pairs,
                                                FrameType request) {
  for (const RequestAnswer& p : pairs) {
    if (p.request == request) return p.answer;
  }
  return std::nullopt;
}

// The catalogue name of a type for log texts ("FrameCallInvite", "Login",
// "FrameSwarmEvent" for 48 to 58); "frame(0x%X)" for a type not in the
// catalogue.
std::string frameName(FrameType t);

// The display name of an identity type that has one (22 of 256 to 290);
// "frame(0x%X)" with the number in upper-case hexadecimal for every other type.
std::string identityFrameName(FrameType t);

}  // namespace kandro::frame
