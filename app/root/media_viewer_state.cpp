#include "app/root/media_viewer_state.h"

namespace kandro::root {

void MediaViewerState::openMediaViewer(const QString& path, bool isVideo, bool loops) {
  if (path.isEmpty()) {
    return;
  }
  hasViewed_ = true;
  viewedPath_ = path;
  viewedIsVideo_ = isVideo;
  viewedLoops_ = loops;
  emit viewedChanged();
}

void MediaViewerState::closeMediaViewer() {
  if (!hasViewed_) {
    return;
  }
  hasViewed_ = false;
  viewedPath_.clear();
  viewedIsVideo_ = false;
  viewedLoops_ = false;
  emit viewedChanged();
}

}  // namespace kandro::root
