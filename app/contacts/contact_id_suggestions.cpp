// ContactIdSuggestions: the searches an ID edit starts and the rows built
// from their answers.
#include "app/contacts/contact_id_suggestions.h"

#include <string>
#include <unordered_set>

#include "app/contacts/contact_editor_model.h"
#include "app/state/app_view_model.h"

namespace kandro::contacts {

ContactIdSuggestions::ContactIdSuggestions(ContactEditorModel& owner)
    : QObject(&owner), owner_(owner) {
  connect(&search_, &UserSearchDebounce::appStateChanged, this, &ContactIdSuggestions::rebuild);
}

void ContactIdSuggestions::forgetPick() { pickedId_.reset(); }

void ContactIdSuggestions::pick(const QString& id) {
  pickedId_ = id;
  if (id == owner_.kandroId()) {
    search_.cancel();
    rebuild();
    return;
  }
  owner_.setKandroId(id);
}

void ContactIdSuggestions::idEdited(const QString& id) {
  if (pickedId_ && *pickedId_ == id) {
    search_.cancel();
  } else {
    search_.schedule(id);
  }
}

void ContactIdSuggestions::rebuild() {
  QStringList out;
  const QString id = owner_.kandroId();
  const bool hidden = owner_.isEditMode() || owner_.kandroIdLocked() || id.isEmpty() ||
                      (pickedId_ && *pickedId_ == id);
  if (search_.app() && !hidden) {
    std::unordered_set<std::string> known;
    for (const store::ContactPtr& c : search_.app()->contacts()) known.insert(c->kandroId());
    for (const std::string& user : search_.app()->search().users()) {
      if (!known.contains(user)) out << QString::fromStdString(user);
    }
  }
  if (out == ids_) return;
  ids_ = std::move(out);
  emit changed();
}

}  // namespace kandro::contacts
