#include "app/chat/messages/room_history_pages.h"

#include <QPointer>
#include <QTimer>

#include "app/chat/history/message_section.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

void RoomHistoryPages::setLoader(Loader loader) {
  loader_ = std::move(loader);
  loaderFromApp_ = false;
}

void RoomHistoryPages::followApp(state::AppViewModel* app) {
  if (loader_ && !loaderFromApp_) return;
  Loader loader;
  if (app && app->groupHost()) {
    QPointer<state::AppViewModel> target(app);
    loader = [target](const std::string& roomId, std::function<void()> done) {
      if (target && target->groupHost()) {
        target->groupHost()->loadHistoryPage(roomId, std::move(done));
      } else {
        done();
      }
    };
  }
  setLoader(std::move(loader));
  loaderFromApp_ = static_cast<bool>(loader_);
}

void RoomHistoryPages::fetch(const std::string& roomId, QObject& list,
                             std::function<bool()> finished, std::function<void()> held) {
  const std::uint64_t generation = generation_;
  // The owner's life guards this part's: both go together.
  QPointer<QObject> owner(&list);
  loader_(roomId,
          [this, owner, generation, finished = std::move(finished), held = std::move(held)] {
            if (owner.isNull() || generation_ != generation || !finished()) return;
            QTimer::singleShot(MessageSection::kServiceAnchorHold, owner.data(),
                               [this, owner, generation, held] {
                                 if (owner.isNull() || generation_ != generation) return;
                                 held();
                               });
          });
}

}  // namespace kandro::chat
