#include "pkg/frame/records_account.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

KANDRO_FRAME_JSON_RECORD(SyncCursor);
KANDRO_FRAME_JSON_RECORD(ContactRecord);
KANDRO_FRAME_JSON_RECORD(ContactRejection);
KANDRO_FRAME_JSON_RECORD(ContactBlock);
KANDRO_FRAME_JSON_RECORD(ContactsPrivacy);
KANDRO_FRAME_JSON_RECORD(ContactsRequest);
KANDRO_FRAME_JSON_RECORD(ContactsResponse);
KANDRO_FRAME_JSON_RECORD(PushPrefs);
KANDRO_FRAME_JSON_RECORD(PushRegister);
KANDRO_FRAME_JSON_RECORD(PushRegisterResult);
KANDRO_FRAME_JSON_RECORD(KeyVersion);
KANDRO_FRAME_JSON_RECORD(KeysRequest);
KANDRO_FRAME_JSON_RECORD(KeysResponse);
KANDRO_FRAME_JSON_RECORD(ModerationOp);
KANDRO_FRAME_JSON_RECORD(MessageReport);

}  // namespace kandro::frame
