// The file transfers' environment and the owners of their frames.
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

void Files::ownFrames(FrameRoutes& routes) {
  auto own = [&](std::initializer_list<frame::FrameType> types,
                 void (Files::*handler)(const frame::Frame&)) {
    routes.own("files", types, [this, handler](const frame::Frame& f) { (this->*handler)(f); });
  };
  own({frame::FrameFileMetadata, frame::FrameFileChunk, frame::FrameFileEnd},
      &Files::handleLegacyFileFrame);
  own({frame::FrameFileUploadMetadata}, &Files::handleFileUploadMetadata);
  own({frame::FrameFileUploadChunk}, &Files::handleFileUploadChunk);
  own({frame::FrameFileUploadEnd}, &Files::handleFileUploadEnd);
  own({frame::FrameFileAvailable}, &Files::handleFileAvailable);
  own({frame::FrameFileDownloadRequest}, &Files::handleFileDownloadRequest);
  own({frame::FrameFileChunkServer}, &Files::handleFileChunkServer);
  own({frame::FrameFileDownloadEnd}, &Files::handleFileDownloadEnd);
  own({frame::FrameFileAck}, &Files::handleFileAck);
  own({frame::FrameFileCancel}, &Files::handleFileCancel);
}

}  // namespace kandro::client
