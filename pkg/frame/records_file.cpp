#include "pkg/frame/records_file.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

KANDRO_FRAME_JSON_RECORD(FileMetadata);
KANDRO_FRAME_JSON_RECORD(FileEnd);
KANDRO_FRAME_JSON_RECORD(FileUploadMetadata);
KANDRO_FRAME_JSON_RECORD(FileAvailable);
KANDRO_FRAME_JSON_RECORD(FileDownloadRequest);
KANDRO_FRAME_JSON_RECORD(FileAck);
KANDRO_FRAME_JSON_RECORD(FileCancel);
KANDRO_FRAME_JSON_RECORD(ReceivedFile);

}  // namespace kandro::frame
