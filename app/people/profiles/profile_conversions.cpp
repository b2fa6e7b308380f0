#include "app/people/profiles/profile_conversions.h"

#include <array>
#include <utility>

#include "app/people/profiles/profile_text.h"
#include "app/platform/app_language.h"

namespace kandro::profile {
namespace {

struct TextFieldKey {
  ProfileField ProfileDraft::*member;
  const char* key;
  const char* name;  // in error texts
  bool defaultPublic;
};

// The six text fields in the order they are read, written and named.
constexpr std::array<TextFieldKey, 6> kTextFields = {{
    {&ProfileDraft::givenName, "given_name", "Given Name", true},
    {&ProfileDraft::familyName, "family_name", "Family Name", true},
    {&ProfileDraft::middleName, "middle_name", "Middle Name", true},
    {&ProfileDraft::organization, "organization", "Organization", true},
    {&ProfileDraft::jobTitle, "job_title", "Job Title", true},
    {&ProfileDraft::notes, "notes", "Notes", false},
}};

ProfileVisibility readVisibility(const std::optional<std::string>& raw, bool isPublic,
                                 ProfileVisibility notPublic) {
  if (raw) {
    if (auto v = visibilityFromRaw(*raw)) return *v;
  }
  return isPublic ? ProfileVisibility::everyone : notPublic;
}

ProfileWireField wireField(const ProfileField& f) {
  return ProfileWireField{f.value, f.visibility == ProfileVisibility::everyone,
                          std::string(rawValue(f.visibility))};
}

QString fieldName(const std::string& key) {
  for (const auto& f : kTextFields) {
    if (key == f.key) return app::localizedString(f.name);
  }
  if (key.starts_with("phones")) return app::localizedString("Phone");
  if (key.starts_with("avatar")) return app::localizedString("Photo");
  return QString::fromStdString(key);
}

std::string trimSpacesAndTabs(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

ProfileField viewField(const ProfileWireView& view, const std::string& key, bool defaultPublic) {
  const ProfileVisibility fallback =
      defaultPublic ? ProfileVisibility::everyone : ProfileVisibility::onlyMe;
  if (!view.fields) return ProfileField{"", fallback};
  auto it = view.fields->find(key);
  if (it == view.fields->end()) return ProfileField{"", fallback};
  return ProfileField{it->second.value, readVisibility(it->second.visibility, it->second.isPublic,
                                                       ProfileVisibility::onlyMe)};
}

ProfileDraft draftFromView(const ProfileWireView& view, const std::optional<QByteArray>& avatar) {
  ProfileDraft d;
  for (const auto& f : kTextFields) d.*f.member = viewField(view, f.key, f.defaultPublic);
  if (view.phones) {
    for (const auto& p : *view.phones) {
      d.phones.push_back(
          {p.value, readVisibility(p.visibility, p.isPublic, ProfileVisibility::onlyMe)});
    }
  }
  if (view.avatar) {
    const ProfileWireAvatar& a = *view.avatar;
    d.avatarVisibility = readVisibility(a.visibility, a.isPublic, ProfileVisibility::contacts);
    const std::string kind = a.kind.value_or("");
    if (kind == "color") {
      d.avatarColor = a.color;
    } else if (kind == "emoji") {
      d.avatarColor = a.color;
      d.avatarEmoji = a.emoji;
    } else if (kind == "photo" || kind == "gif") {
      d.avatar = avatar;
      d.avatarColor = a.color;
    }
  }
  d.email = view.email;
  d.isDeleted = view.deleted.value_or(false);
  d.media = view.media.value_or(std::vector<ProfileWireMedia>{});
  return d;
}

ProfileWireData wireDataFromDraft(const ProfileDraft& draft) {
  ProfileWireData body;
  ProfileWireFields fields;
  for (const auto& f : kTextFields) {
    const ProfileField& field = draft.*f.member;
    if (trimmedWhitespace(field.value).empty()) continue;
    fields.emplace(f.key, wireField(field));
  }
  if (!fields.empty()) body.fields = std::move(fields);

  std::vector<ProfileWireField> phones;
  for (const auto& p : draft.phones) {
    if (numericCharacterCount(p.value) >= 3) phones.push_back(wireField(p));
  }
  if (!phones.empty()) body.phones = std::move(phones);

  // An only-me avatar stays only-me: the editor offers everyone and contacts,
  // but a received profile can carry only_me, and saving it must not widen
  // who sees the picture.
  ProfileWireAvatar a;
  a.isPublic = draft.avatarVisibility == ProfileVisibility::everyone;
  a.visibility = std::string(rawValue(draft.avatarVisibility));
  if (draft.avatar) {
    a.color = draft.avatarColor;
  } else if (draft.avatarColor) {
    a.kind = draft.avatarEmoji ? "emoji" : "color";
    a.color = draft.avatarColor;
    a.emoji = draft.avatarEmoji;
  }
  body.avatar = std::move(a);
  return body;
}

QString profileErrorText(std::string_view code) {
  if (code == "rate_limited") {
    return app::localizedString("Too many changes. Try again in a minute.");
  }
  constexpr std::string_view kInvalid = "invalid:";
  if (code.starts_with(kInvalid)) {
    const std::string_view rest = code.substr(kInvalid.size());
    std::string key;
    std::optional<std::string_view> reason;
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) {
      key = std::string(rest);
    } else {
      key = std::string(rest.substr(0, colon));
      if (colon + 1 < rest.size()) reason = rest.substr(colon + 1);
    }
    // An empty key piece is dropped: a reason alone then stands as the key.
    if (key.empty() && reason) {
      key = std::string(*reason);
      reason.reset();
    }
    const QString because = reason ? QString::fromStdString(trimSpacesAndTabs(*reason))
                                   : app::localizedString("not accepted");
    return fieldName(key) + ": " + because + ".";
  }
  QString text = app::localizedString("The profile could not be saved (%@).");
  const auto at = text.indexOf("%@");
  if (at >= 0)
    text.replace(at, 2, QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
  return text;
}

}  // namespace kandro::profile
