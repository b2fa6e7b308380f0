#include "pkg/frame/records_events.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

KANDRO_FRAME_JSON_RECORD(TextEntity);
KANDRO_FRAME_JSON_RECORD(MessageMediaEvent);
KANDRO_FRAME_JSON_RECORD(MessageEditEvent);
KANDRO_FRAME_JSON_RECORD(MessageReactionEvent);
KANDRO_FRAME_JSON_RECORD(MessageReceiptEvent);
KANDRO_FRAME_JSON_RECORD(MessageVoteEvent);
KANDRO_FRAME_JSON_RECORD(PollQuiz);
KANDRO_FRAME_JSON_RECORD(MessagePoll);
KANDRO_FRAME_JSON_RECORD(MessagePostEvent);

}  // namespace kandro::frame
