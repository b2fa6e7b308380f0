// The conversions between the editable profile and its wire records: a
// received view (with the picture the caller holds) into a draft, a draft
// into the save body, and an answer's error code into the sentence shown to
// the user. They keep no state and never fail.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "app/people/profiles/profile_draft.h"
#include "app/people/profiles/profile_wire.h"

namespace kandro::profile {

// The text field under `key` of a view: its value and its audience (the
// `visibility` string when it is one of the three, else `isPublic`: everyone
// or only me). A missing entry gives "" with everyone (`defaultPublic`) or
// only me.
ProfileField viewField(const ProfileWireView& view, const std::string& key, bool defaultPublic);

// A received view as a draft; `avatar` is the picture held for this profile.
ProfileDraft draftFromView(const ProfileWireView& view, const std::optional<QByteArray>& avatar);

// The save body of a draft: the non-blank text fields, the phones holding at
// least three numeric characters and the avatar record (always present; its
// picture is uploaded by a step of its own).
ProfileWireData wireDataFromDraft(const ProfileDraft& draft);

// The sentence for an answer's error code ("rate_limited", "invalid:<key>
// [:<reason>]" or any other code), in the app's language.
QString profileErrorText(std::string_view code);

// A UTF-8 text of the SDK as a QString.
inline QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace kandro::profile
