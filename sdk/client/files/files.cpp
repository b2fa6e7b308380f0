// The file transfers' environment and the routing of their frames.
#include "sdk/client/files/files.h"

#include "pkg/frame/frame_types.h"

namespace kandro::client {

Files::Files(FilesEnv env)
    : env_(std::move(env)),
      hooks_(env_.hooks),
      logger_(env_.logger),
      clock_(env_.clock),
      options_(env_.options),
      ctx_(env_.ctx),
      dedup_(env_.dedup) {}

bool Files::handleFrame(const frame::Frame& f) {
  switch (f.Type) {
    case frame::FrameFileMetadata:
    case frame::FrameFileChunk:
    case frame::FrameFileEnd:
      handleLegacyFileFrame(f);
      return true;
    case frame::FrameFileUploadMetadata:
      handleFileUploadMetadata(f);
      return true;
    case frame::FrameFileUploadChunk:
      handleFileUploadChunk(f);
      return true;
    case frame::FrameFileUploadEnd:
      handleFileUploadEnd(f);
      return true;
    case frame::FrameFileAvailable:
      handleFileAvailable(f);
      return true;
    case frame::FrameFileDownloadRequest:
      handleFileDownloadRequest(f);
      return true;
    case frame::FrameFileChunkServer:
      handleFileChunkServer(f);
      return true;
    case frame::FrameFileDownloadEnd:
      handleFileDownloadEnd(f);
      return true;
    case frame::FrameFileAck:
      handleFileAck(f);
      return true;
    case frame::FrameFileCancel:
      handleFileCancel(f);
      return true;
    default:
      return false;
  }
}

}  // namespace kandro::client
