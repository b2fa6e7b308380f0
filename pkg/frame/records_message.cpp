#include "pkg/frame/records_message.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

KANDRO_FRAME_JSON_RECORD(MessageHeader);
KANDRO_FRAME_JSON_RECORD(DeliveryReceipt);
KANDRO_FRAME_JSON_RECORD(PresenceStatus);
KANDRO_FRAME_JSON_RECORD(TypingIndicator);
KANDRO_FRAME_JSON_RECORD(MessageDeletePayload);
KANDRO_FRAME_JSON_RECORD(MessageDeletedCommand);
KANDRO_FRAME_JSON_RECORD(ChatClearPayload);
KANDRO_FRAME_JSON_RECORD(ChatClearedCommand);
KANDRO_FRAME_JSON_RECORD(CreateRoomPayload);
KANDRO_FRAME_JSON_RECORD(RoomUpdateMetaPayload);
KANDRO_FRAME_JSON_RECORD(RoomKickPayload);
KANDRO_FRAME_JSON_RECORD(RoomRoleChangePayload);
KANDRO_FRAME_JSON_RECORD(RoomDeletePayload);
KANDRO_FRAME_JSON_RECORD(HelloLimits);

}  // namespace kandro::frame
