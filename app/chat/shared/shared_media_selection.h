// `SharedMediaSelection`: the selection and delete-confirmation state of the
// shared-media list. Browsing becomes selecting through "Select", a long
// press (the pressed item alone) or an item's "Select" (added to the
// others); any of the delete entries asks for confirmation, which a
// dismissal ends without touching the selection; a confirmed deletion takes
// the ids and ends selection mode.
//
// Thread safety: a plain value; one thread at a time.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/store/uuid.h"

namespace kandro::chat {

class SharedMediaSelection {
 public:
  bool selecting() const { return selecting_; }
  const std::set<store::Uuid>& selected() const { return selected_; }
  bool isSelected(const store::Uuid& id) const { return selected_.count(id) > 0; }
  // The ids waiting for the confirmation; the dialog shows exactly while
  // there are.
  const std::optional<std::set<store::Uuid>>& toDelete() const { return toDelete_; }

  // The header's "Select".
  void startSelecting() { selecting_ = true; }
  // The header's "Cancel": back to browsing with nothing selected.
  void cancel();
  void toggle(const store::Uuid& id);
  // A long press: while browsing, selecting with exactly `id`; while
  // selecting, nothing.
  void beginSelection(const store::Uuid& id);
  // The item menu's "Select": selecting, `id` added to the selection.
  void selectItem(const store::Uuid& id);
  // The item menu's "Delete", the header's "Delete All" (the listed ids)
  // and "Delete (n)" (the selection; nothing while it is empty).
  void confirmItem(const store::Uuid& id);
  void confirmAll(const std::vector<store::Uuid>& listed);
  void confirmSelected();
  // The dialog went away: no ids wait, the selection stays.
  void dismissConfirmation() { toDelete_.reset(); }
  // A confirmed deletion: the waiting ids and back to browsing with nothing
  // selected; none, and nothing changes, when no ids wait.
  std::optional<std::set<store::Uuid>> takeDeletion();
  // Forgets ids that are no longer listed.
  void keepOnly(const std::set<store::Uuid>& listed);

  // The header menu's entries for the state: "Select" and "Delete All"
  // while browsing; "Delete (n)" (while something is selected) and
  // "Cancel" while selecting.
  enum class MenuEntry { select, deleteAll, deleteSelected, cancel };
  std::vector<MenuEntry> headerMenu() const;

 private:
  bool selecting_ = false;
  std::set<store::Uuid> selected_;
  std::optional<std::set<store::Uuid>> toDelete_;
};

}  // namespace kandro::chat
