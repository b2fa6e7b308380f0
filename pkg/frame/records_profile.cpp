#include "pkg/frame/records_profile.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

KANDRO_FRAME_JSON_RECORD(ProfileField);
KANDRO_FRAME_JSON_RECORD(ProfileAvatar);
KANDRO_FRAME_JSON_RECORD(ProfileMediaItem);
KANDRO_FRAME_JSON_RECORD(ProfileMediaThumb);
KANDRO_FRAME_JSON_RECORD(ProfileData);
KANDRO_FRAME_JSON_RECORD(ProfileView);
KANDRO_FRAME_JSON_RECORD(ProfileRequest);
KANDRO_FRAME_JSON_RECORD(ProfileResponse);

}  // namespace kandro::frame
