// libFuzzer target: arbitrary bytes into the frame decoders and every record
// decoder. A record that decodes must encode, decode again to an equal record
// and encode to the same bytes; anything else is a fault and aborts.
//
// Build: configure with CMAKE_CXX_COMPILER=clang++-14 -DKANDRO_FUZZ=ON and
// run build/pkg/frame/frame_decoders_fuzz -max_total_time=60 <corpus dir>,
// seeding the corpus from pkg/frame/fuzz/corpus/ (each seed is one record
// selector byte followed by JSON; seed6.bin is a media report payload).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pkg/frame/checks.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/media_feedback.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_call.h"
#include "pkg/frame/records_events.h"
#include "pkg/frame/records_file.h"
#include "pkg/frame/records_group.h"
#include "pkg/frame/records_identity.h"
#include "pkg/frame/records_message.h"
#include "pkg/frame/records_profile.h"

namespace {

using namespace kandro;
using namespace kandro::frame;

template <typename T>
void roundTrip(std::string_view text) {
  Result<T> first = decodeJson<T>(text);
  if (!first.ok()) return;
  Result<std::string> encoded = encodeJson(*first);
  if (!encoded.ok()) __builtin_trap();
  Result<T> second = decodeJson<T>(*encoded);
  if (!second.ok() || !(*second == *first)) __builtin_trap();
  Result<std::string> again = encodeJson(*second);
  if (!again.ok() || *again != *encoded) __builtin_trap();
}

using Decoder = void (*)(std::string_view);

constexpr std::array<Decoder, 86> kRecordDecoders = {
    roundTrip<TextEntity>,
    roundTrip<MessageMediaEvent>,
    roundTrip<MessageEditEvent>,
    roundTrip<MessageReactionEvent>,
    roundTrip<MessageReceiptEvent>,
    roundTrip<MessageVoteEvent>,
    roundTrip<PollQuiz>,
    roundTrip<MessagePoll>,
    roundTrip<MessagePostEvent>,
    roundTrip<MessageHeader>,
    roundTrip<DeliveryReceipt>,
    roundTrip<PresenceStatus>,
    roundTrip<TypingIndicator>,
    roundTrip<MessageDeletePayload>,
    roundTrip<MessageDeletedCommand>,
    roundTrip<ChatClearPayload>,
    roundTrip<ChatClearedCommand>,
    roundTrip<CreateRoomPayload>,
    roundTrip<RoomUpdateMetaPayload>,
    roundTrip<RoomKickPayload>,
    roundTrip<RoomRoleChangePayload>,
    roundTrip<RoomDeletePayload>,
    roundTrip<HelloLimits>,
    roundTrip<FileMetadata>,
    roundTrip<FileEnd>,
    roundTrip<FileUploadMetadata>,
    roundTrip<FileAvailable>,
    roundTrip<FileDownloadRequest>,
    roundTrip<FileAck>,
    roundTrip<FileCancel>,
    roundTrip<ReceivedFile>,
    roundTrip<CallServerEndpoints>,
    roundTrip<CallStatusQuery>,
    roundTrip<CallStatus>,
    roundTrip<CallKeyframeRequest>,
    roundTrip<CallOpenStreamBody>,
    roundTrip<CallInviteBody>,
    roundTrip<CallJoinMediaBody>,
    roundTrip<CallRedirectBody>,
    roundTrip<CallCancelBody>,
    roundTrip<GroupAvatar>,
    roundTrip<GroupCursor>,
    roundTrip<GroupInfo>,
    roundTrip<GroupMemberInfo>,
    roundTrip<GroupReactions>,
    roundTrip<GroupOpPayload>,
    roundTrip<GroupEvent>,
    roundTrip<GroupDeleteEvent>,
    roundTrip<GroupPollRef>,
    roundTrip<GroupClear>,
    roundTrip<IdentityRegisterCheckUsernameResult>,
    roundTrip<IdentityRegisterEmailResult>,
    roundTrip<IdentityRegisterComplete>,
    roundTrip<IdentityLoginResult>,
    roundTrip<IdentityRefreshResult>,
    roundTrip<IdentityLogout>,
    roundTrip<IdentityRecoveryStartResult>,
    roundTrip<IdentityRecoveryConfirmResult>,
    roundTrip<IdentityAccountDeleteResult>,
    roundTrip<IdentityChangePasswordResult>,
    roundTrip<IdentityChangeEmailResult>,
    roundTrip<IdentityChangeEmailConfirmResult>,
    roundTrip<IdentityRecoveryRedeemResult>,
    roundTrip<IdentityRecoverByCodewordResult>,
    roundTrip<IdentitySessionsResult>,
    roundTrip<IdentityLogoutResult>,
    roundTrip<IdentityTermsResult>,
    roundTrip<IdentityRecoverByEmailResult>,
    roundTrip<ProfileView>,
    roundTrip<ProfileRequest>,
    roundTrip<ProfileResponse>,
    roundTrip<ContactsRequest>,
    roundTrip<ContactsResponse>,
    roundTrip<PushRegister>,
    roundTrip<PushRegisterResult>,
    roundTrip<KeysRequest>,
    roundTrip<KeysResponse>,
    roundTrip<ModerationOp>,
    roundTrip<MessageReport>,
    roundTrip<MediaFeedbackHeader>,
    roundTrip<MediaFeedback>,
    roundTrip<SyncCursor>,
    roundTrip<ContactRecord>,
    roundTrip<KeyVersion>,
    roundTrip<IdentitySession>,
    roundTrip<ProfileData>,
};

void mediaFeedback(std::span<const uint8_t> payload) {
  std::optional<MediaFeedbackHeadView> head = MediaFeedbackHead(payload);
  std::optional<MediaFeedback> body = DecodeMediaFeedback(head ? head->Body : payload);
  if (!body || body->Kind != "report") return;
  // A decoded report is within the report's ranges, so it encodes to the same
  // 26 bytes it came from.
  Result<std::vector<uint8_t>> again = EncodeMediaReport("r", 1, *body);
  if (!again.ok()) __builtin_trap();
  std::optional<MediaFeedbackHeadView> view = MediaFeedbackHead(*again);
  if (!view || DecodeMediaFeedback(view->Body) != body) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);

  Frame f;
  (void)DecodeInto(f, bytes);
  (void)Decode(bytes);
  (void)ZeroCopyDecode(bytes);
  (void)describeForLog(bytes);

  mediaFeedback(bytes);
  (void)HelloFeatures(bytes);
  if (size == 0) return 0;

  // The first byte picks a record; the rest is its JSON text.
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  kRecordDecoders[data[0] % kRecordDecoders.size()](text);
  PollAnswers answers;
  (void)answers.readJson(text);
  return 0;
}
