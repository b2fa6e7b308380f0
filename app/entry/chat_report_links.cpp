#include "app/entry/chat_report_links.h"

#include <optional>

#include "app/people/contacts/block_list.h"
#include "app/store/storage_service.h"

namespace kandro::entry {
namespace {

using Subject = chat::ReportSubject;
using Target = chat::ReportTarget;
using Reason = chat::ReportReason;

std::optional<std::string> present(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

std::optional<Reason> reasonOf(const QString& raw) {
  static const std::pair<const char*, Reason> reasons[] = {
      {"spam", Reason::spam},   {"abuse", Reason::abuse},       {"sexual", Reason::sexual},
      {"minor", Reason::minor}, {"violence", Reason::violence}, {"copyright", Reason::copyright},
      {"other", Reason::other},
  };
  for (const auto& [name, reason] : reasons) {
    if (raw == QLatin1String(name)) return reason;
  }
  return std::nullopt;
}

}  // namespace

Subject ChatReportLinks::chatSubject(const settings::ReportSubject& subject) const {
  Subject out;
  if (subject.target == QLatin1String("post")) {
    out.target = Target::post;
  } else if (subject.target == QLatin1String("user")) {
    out.target = Target::user;
  } else if (subject.target == QLatin1String("room")) {
    out.target = Target::room;
  } else {
    out.target = Target::message;
  }
  out.user = present(subject.user);
  out.room = present(subject.room);
  if (!subject.messageId.isEmpty()) {
    out.message = storage_.messages().message(subject.messageId.toStdString());
  }
  return out;
}

int ChatReportLinks::contextCount(const settings::ReportSubject& subject) {
  if (!vm_) return 0;
  return static_cast<int>(vm_->reports().reportContext(chatSubject(subject)).size());
}

void ChatReportLinks::send(const settings::ReportSubject& subject, const QString& reason,
                           const QString& comment, std::function<void(bool)> done) {
  const auto chosen = reasonOf(reason);
  if (!vm_ || !chosen) return done(false);
  vm_->reports().report(chatSubject(subject), *chosen, comment, std::move(done));
}

bool ChatReportLinks::blockListAvailable() { return blocks_.available(); }

bool ChatReportLinks::isBlocked(const QString& user) { return blocks_.isBlocked(user); }

void ChatReportLinks::block(const QString& user) { blocks_.block(user, true); }

}  // namespace kandro::entry
