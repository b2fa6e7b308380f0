// ContentReports: reports to the service's moderators.
#include <QByteArray>
#include <QCoreApplication>

#include "app/chat/content_reports.h"

#include "app/chat/activity_log.h"
#include "app/chat/message_actions.h"
#include "app/text/emoji.h"

namespace kandro::chat {
namespace {

constexpr std::size_t kMaxThumbChars = 5600;
constexpr std::size_t kMaxCommentChars = 500;

const char* wireWord(ReportTarget t) {
  switch (t) {
    case ReportTarget::message:
      return "message";
    case ReportTarget::post:
      return "post";
    case ReportTarget::user:
      return "user";
    case ReportTarget::room:
      return "room";
  }
  return "message";
}

const char* wireWord(ReportReason r) {
  switch (r) {
    case ReportReason::spam:
      return "spam";
    case ReportReason::abuse:
      return "abuse";
    case ReportReason::sexual:
      return "sexual";
    case ReportReason::minor:
      return "minor";
    case ReportReason::violence:
      return "violence";
    case ReportReason::copyright:
      return "copyright";
    case ReportReason::other:
      return "other";
  }
  return "other";
}

}  // namespace

ContentReports::ContentReports(ChatContext context, MessageActions& actions)
    : context_(std::move(context)), actions_(actions) {}

std::vector<store::MessagePtr> ContentReports::reportContext(const ReportSubject& subject) {
  if (subject.target != ReportTarget::message || !subject.message) return {};
  const auto& m = subject.message;
  auto earlier = context_.store().messages().messages(m->chatId(), m->timestamp(), 5);
  std::vector<store::MessagePtr> out;
  for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
    const auto& row = *it;
    if (row->kind() == store::KandroChatMessage::MessageKind::text && row->body() &&
        !row->body()->empty()) {
      out.push_back(row);
    }
  }
  out.push_back(m);
  return out;
}

void ContentReports::report(const ReportSubject& subject, ReportReason reason,
                            const QString& comment, std::function<void(bool)> done) {
  if (!context_.session->client()) return done(false);
  const auto moderator = context_.session->client()->account().moderationAccount();
  if (!moderator || moderator->empty()) return done(false);
  const auto context = reportContext(subject);

  ContentReport r;
  r.target = wireWord(subject.target);
  r.user = subject.user;
  r.room = subject.room;
  r.reason = wireWord(reason);
  if (const auto& m = subject.message) {
    r.messageId = m->messageId();
    r.sentAt = static_cast<std::int64_t>(store::secondsSince1970(m->timestamp()) * 1000.0);
    if (const auto& thumb = m->mediaThumb()) {
      const QByteArray b64 = QByteArray(reinterpret_cast<const char*>(thumb->data()),
                                        static_cast<qsizetype>(thumb->size()))
                                 .toBase64();
      if (static_cast<std::size_t>(b64.size()) <= kMaxThumbChars) r.thumb = b64.toStdString();
    }
  }
  // Cut by user-perceived characters: a cut inside an emoji of several
  // scalars would send half of it.
  const std::string trimmed =
      text::graphemePrefix(comment.trimmed().toStdString(), kMaxCommentChars);
  if (!trimmed.empty()) r.comment = trimmed;
  for (const auto& row : context) {
    if (row->messageId()) r.forwards.push_back(*row->messageId());
  }
  const QString version = QCoreApplication::applicationVersion();
  if (!version.isEmpty()) r.app = version.toStdString();
  const std::string json = contentReportJSON(r);

  auto client = context_.session->client();
  const QString moderationAccount = QString::fromStdString(*moderator);
  context_.workers->run<std::optional<std::string>>(
      [client, json] { return client->account().sendReport(json); },
      [this, context, moderationAccount, done](std::optional<std::string> answer) {
        if (!answer) {
          logActivity("✗ report not sent");
          done(false);
          return;
        }
        if (!context.empty()) actions_.forwardWithContactNames(context, moderationAccount);
        done(true);
      });
}

}  // namespace kandro::chat
