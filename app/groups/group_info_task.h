// `GroupInfoTask`: the operation the group info screen runs now, and the
// failure of the last one. Every operation runs the same way: `busy` is set
// and `errorText` cleared first; when it ends `busy` is cleared and a
// failure shows in `errorText`, otherwise its follow-up runs. Nothing is
// retried.
//
// Thread safety: main thread only. Answers hold the task through a QPointer.
#pragma once

#include <functional>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::groups {

class GroupInfoModel;

class GroupInfoTask : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)

 public:
  // Runs and calls its argument once, with none on success or the failure.
  using Operation = std::function<void(std::function<void(std::optional<QString>)>)>;

  explicit GroupInfoTask(GroupInfoModel& info) : info_(info) {}

  bool busy() const { return busy_; }
  QString errorText() const { return errorText_.value_or(QString()); }
  bool hasError() const { return errorText_.has_value(); }

  // Sets `busy`, clears the failure, runs `op`; on success runs `then`.
  void run(Operation op, std::function<void()> then);
  void begin();
  // Clears `busy` and shows `failure` (none: no failure); the screen reads
  // the chat again.
  void end(std::optional<QString> failure);
  // Shows a failure that came outside an operation.
  void fail(const QString& failure);

 signals:
  void changed();

 private:
  GroupInfoModel& info_;
  bool busy_ = false;
  std::optional<QString> errorText_;
};

}  // namespace kandro::groups
