#include "pkg/frame/records_group.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

KANDRO_FRAME_JSON_RECORD(GroupAvatar);
KANDRO_FRAME_JSON_RECORD(GroupCursor);
KANDRO_FRAME_JSON_RECORD(GroupInfo);
KANDRO_FRAME_JSON_RECORD(GroupMemberInfo);
KANDRO_FRAME_JSON_RECORD(GroupReactions);
KANDRO_FRAME_JSON_RECORD(GroupOpPayload);
KANDRO_FRAME_JSON_RECORD(GroupEvent);
KANDRO_FRAME_JSON_RECORD(GroupDeleteEvent);
KANDRO_FRAME_JSON_RECORD(GroupPollRef);
KANDRO_FRAME_JSON_RECORD(GroupClear);

}  // namespace kandro::frame
