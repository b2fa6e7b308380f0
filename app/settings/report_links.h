// What the report sheet asks of the rest of the app: the messages that go
// with a report, the sending of a report, and the block list. `ReportLinks`
// is the seam: the app links the chat view model and the block list, tests
// hand in a recorder.
//
// A subject names what is reported: its target ("message", "post", "user" or
// "room"), the user and room it concerns, and for a message report the
// reported message by its wire id.
//
// Thread safety: main thread only; `setReportLinks` belongs to start-up and
// tests, before a sheet is shown.
#pragma once

#include <functional>
#include <memory>

#include <QString>

namespace kandro::settings {

struct ReportSubject {
  QString target = QStringLiteral("message");
  QString user;
  QString room;
  QString messageId;
};

class ReportLinks {
 public:
  virtual ~ReportLinks() = default;
  // The number of messages that go to the moderators with a report of
  // `subject` (0 unless it is a stored message).
  virtual int contextCount(const ReportSubject& subject) = 0;
  // Sends the report; `done` runs once, on the main thread, with whether the
  // service took it.
  virtual void send(const ReportSubject& subject, const QString& reason, const QString& comment,
                    std::function<void(bool)> done) = 0;
  // Whether the service keeps block lists.
  virtual bool blockListAvailable() = 0;
  virtual bool isBlocked(const QString& user) = 0;
  // Asks to block `user`; the block list shows it at once.
  virtual void block(const QString& user) = 0;
};

// The links the sheets use; without any, a report counts no context, is
// never sent (`done(false)`) and offers no block.
void setReportLinks(std::shared_ptr<ReportLinks> links);
std::shared_ptr<ReportLinks> reportLinks();

}  // namespace kandro::settings
