#include "app/media/prep/media_auto_download.h"

#include <QVariant>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::media {
namespace {

// INI files keep Booleans as the words "true"/"false"; anything else is not
// a Boolean and counts as false.
bool videosOnCellular() {
  const QVariant v = app::openUserSettings()->value(app::stored::kVideosOnCellular.key);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  return v.toString() == QStringLiteral("true");
}

}  // namespace

MediaAutoDownload::MediaAutoDownload(std::unique_ptr<NetworkPathSource> source,
                                     std::function<void()> networkAvailable)
    : state_(std::make_shared<PathState>()), source_(std::move(source)) {
  state_->networkAvailable = std::move(networkAvailable);
  if (!source_) return;
  source_->start([weak = std::weak_ptr<PathState>(state_)](const NetworkPath& path) {
    if (auto state = weak.lock()) apply(*state, path);
  });
}

MediaAutoDownload::~MediaAutoDownload() = default;

MediaAutoDownload& SystemMediaAutoDownload::rules() {
  std::call_once(made_, [this] {
    rules_ = std::make_unique<MediaAutoDownload>(makeNetworkManagerPathSource(),
                                                 [this] { emit networkAvailable(); });
  });
  return *rules_;
}

void MediaAutoDownload::apply(PathState& state, const NetworkPath& path) {
  {
    std::lock_guard guard(state.lock);
    state.cheap = path.satisfied && !path.expensive && !path.constrained;
    state.constrained = path.constrained;
  }
  if (path.satisfied && state.networkAvailable) state.networkAvailable();
}

bool MediaAutoDownload::shouldAutoDownload(std::string_view kind) const {
  if (kind == "photo" || kind == "voice" || kind == "gif" || kind == "sticker") return true;
  if (kind == "video_note") {
    std::lock_guard guard(state_->lock);
    return !state_->constrained;
  }
  if (kind == "video") {
    {
      std::lock_guard guard(state_->lock);
      if (state_->cheap) return true;
    }
    return videosOnCellular();
  }
  return false;
}

}  // namespace kandro::media
