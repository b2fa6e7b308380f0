#include "app/settings/report_sheet_model.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/text/emoji.h"

namespace kandro::settings {
namespace {

// Every reason with its raw value and English title, in the sheet's order.
struct Reason {
  const char* raw;
  const char* title;
};
constexpr Reason kReasons[] = {
    {"spam", QT_TRANSLATE_NOOP("ReportReason", "Spam")},
    {"abuse", QT_TRANSLATE_NOOP("ReportReason", "Harassment or threats")},
    {"sexual", QT_TRANSLATE_NOOP("ReportReason", "Sexual content")},
    {"minor", QT_TRANSLATE_NOOP("ReportReason", "Content involving a minor")},
    {"violence", QT_TRANSLATE_NOOP("ReportReason", "Violence or terrorism")},
    {"copyright", QT_TRANSLATE_NOOP("ReportReason", "Someone else's content")},
    {"other", QT_TRANSLATE_NOOP("ReportReason", "Other")},
};

QString translated(const char* text) { return QCoreApplication::translate("ReportSheet", text); }

class NoReportLinks : public ReportLinks {
 public:
  int contextCount(const ReportSubject&) override { return 0; }
  void send(const ReportSubject&, const QString&, const QString&,
            std::function<void(bool)> done) override {
    done(false);
  }
  bool blockListAvailable() override { return false; }
  bool isBlocked(const QString&) override { return false; }
  void block(const QString&) override {}
};

std::shared_ptr<ReportLinks>& installedLinks() {
  static std::shared_ptr<ReportLinks> links;
  return links;
}

}  // namespace

void setReportLinks(std::shared_ptr<ReportLinks> links) { installedLinks() = std::move(links); }

std::shared_ptr<ReportLinks> reportLinks() {
  static const auto none = std::make_shared<NoReportLinks>();
  const auto& links = installedLinks();
  return links ? links : none;
}

ReportSheetModel::ReportSheetModel(QObject* parent) : QObject(parent) {}

ReportLinks& ReportSheetModel::links() const { return *reportLinks(); }

template <typename T>
void ReportSheetModel::setSubjectField(T& field, const T& v) {
  if (field == v) return;
  field = v;
  emit subjectChanged();
}

void ReportSheetModel::setTarget(const QString& v) { setSubjectField(subject_.target, v); }
void ReportSheetModel::setUser(const QString& v) { setSubjectField(subject_.user, v); }
void ReportSheetModel::setRoom(const QString& v) { setSubjectField(subject_.room, v); }
void ReportSheetModel::setMessageId(const QString& v) { setSubjectField(subject_.messageId, v); }
void ReportSheetModel::setCanLeave(bool v) { setSubjectField(canLeave_, v); }

void ReportSheetModel::setReason(const QString& v) {
  if (v == reason_ || !reasons().contains(v)) return;
  reason_ = v;
  emit reasonChanged();
  emit stateChanged();
}

void ReportSheetModel::setComment(const QString& v) {
  const QString cut = cutComment(v);
  // A cut value differs from what the field shows: say so even when the
  // stored text stays the same, so the field takes the cut text back.
  if (cut == comment_ && cut == v) return;
  comment_ = cut;
  emit commentChanged();
}

void ReportSheetModel::setFailed(bool v) {
  if (v || !failed_) return;
  failed_ = false;
  emit stateChanged();
}

QStringList ReportSheetModel::reasons() {
  QStringList out;
  for (const Reason& r : kReasons) out << QString::fromLatin1(r.raw);
  return out;
}

QString ReportSheetModel::reasonTitle(const QString& reason) {
  for (const Reason& r : kReasons) {
    if (reason == QLatin1String(r.raw)) return QCoreApplication::translate("ReportReason", r.title);
  }
  return reason;
}

QString ReportSheetModel::noticeFor(int count) {
  if (count <= 0) {
    return translated("Your report goes to Kandro's moderators, encrypted. They can read it.");
  }
  if (count == 1) {
    return translated(
        "The message goes to Kandro's moderators with your report, encrypted. They can read it.");
  }
  return translated(
             "The message and %1 before it go to Kandro's moderators with your report, "
             "encrypted. They can read them.")
      .arg(count - 1);
}

QString ReportSheetModel::notice() const { return noticeFor(links().contextCount(subject_)); }

QString ReportSheetModel::cutComment(const QString& text) {
  const std::string utf8 = text.toStdString();
  if (text::graphemeCount(utf8) <= kReportCommentLimit) return text;
  return QString::fromStdString(text::graphemePrefix(utf8, kReportCommentLimit));
}

QString ReportSheetModel::blockableUser() const {
  if (!links().blockListAvailable() || canLeave_ || subject_.user.isEmpty()) return {};
  if (links().isBlocked(subject_.user)) return {};
  return subject_.user;
}

void ReportSheetModel::send() {
  if (reason_.isEmpty() || sending_) return;
  sending_ = true;
  emit stateChanged();
  QPointer<ReportSheetModel> self(this);
  links().send(subject_, reason_, comment_, [self](bool ok) {
    if (!self) return;
    self->sending_ = false;
    (ok ? self->sent_ : self->failed_) = true;
    emit self->stateChanged();
  });
}

void ReportSheetModel::blockUser() {
  const QString user = blockableUser();
  if (!user.isEmpty()) links().block(user);
}

}  // namespace kandro::settings
