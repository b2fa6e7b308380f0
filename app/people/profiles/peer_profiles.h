// `PeerProfiles`: the peers' profiles and pictures, a part of the profile
// store: asked for singly (at most once in 30 s, not again within 1200 s of
// a confirmation unless re-checked), re-checked in batches of 300 every
// 1200 s, at most 300 held in memory (the least recently touched goes), and
// cached per signed-in user in peers-<user>/<peer>.json
// ({"view", "checkedAt", "format": 3}) and <peer>.avatar.
//
// The store hands it the answers that concern peers; screens read the
// published drafts and follow `peersChanged`.
//
// Thread safety: main thread only. Timers hold the part through a QPointer
// and do nothing once it is gone.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/people/profiles/profile_draft.h"
#include "app/people/profiles/profile_store_context.h"
#include "app/people/profiles/profile_wire.h"

namespace kandro::store {
class Chat;
}

namespace kandro::profile {

class PeerProfiles : public QObject {
  Q_OBJECT

 public:
  // `context` belongs to the store and outlives the part.
  explicit PeerProfiles(const ProfileStoreContext& context, QObject* parent = nullptr);

  // The published profiles, by peer id.
  const std::map<QString, ProfileDraft>& drafts() const { return drafts_; }
  // Asks the service for peer `id`, unless it was asked lately or (without
  // `recheck`) confirmed lately; `force` asks in any case.
  void ask(const QString& id, bool recheck, bool force);
  bool isDeleted(const QString& id) const;
  // The chat's title, "Deleted account" for a direct chat with a deleted
  // peer who is not a contact.
  QString chatTitle(const store::Chat& chat) const;
  // Re-checks every held peer in batches.
  void refresh();

  // ---- driven by the store ----
  // A new connection: the asks and batches under way are forgotten and the
  // periodic re-check starts again.
  void attach();
  // The signed-in user changed: nothing of the last one's peers is held.
  void clear();
  void removeCache(const QString& userId);
  // Takes a profile answer when it answers one of the part's batches.
  bool takeBatchResult(const ProfileWireResponse& answer);
  void applyView(const ProfileWireView& view);
  // The service says peer `id` is unchanged.
  void confirm(const QString& id);
  // Takes a picture answer when it answers one of the part's requests.
  bool takeAvatarResult(const ProfileWireResponse& answer, const std::optional<QByteArray>& data);

 signals:
  void peersChanged();

 private:
  void handleBatchResult(const ProfileWireResponse& answer, const std::vector<QString>& ids);
  void forget(const QString& id);
  void writeCache(const QString& id);
  QString folder() const;
  QString cacheURL(const QString& id) const;
  QString avatarURL(const QString& id) const;
  void loadCache(const QString& id);
  void touchOrder(const QString& id);
  void drop(const QString& id);
  void publish(const QString& id);

  const ProfileStoreContext& context_;

  std::map<QString, ProfileDraft> drafts_;
  std::map<QString, ProfileWireView> views_;
  std::map<QString, QByteArray> images_;
  std::map<QString, state::Date> checked_;
  std::deque<QString> order_;
  std::map<QString, QString> avatarReqs_;
  std::map<QString, state::Date> askedAt_;
  std::map<QString, std::vector<QString>> batchReqs_;
  state::TimerPtr refreshTimer_;
};

}  // namespace kandro::profile
