// `GroupLinkInbox`: the group invitation link the chats column's join sheet
// should open, taken from the app's `OpenedGroupLink` holder; empty once the
// sheet took it.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::root {

class OpenedGroupLink;

class GroupLinkInbox : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the root view model")
  Q_PROPERTY(QString link READ link NOTIFY linkChanged)

 public:
  // `holder` answers the holder to take links from (none: no link comes);
  // `beforeShowing` runs when a link was taken, before it is published.
  GroupLinkInbox(std::function<OpenedGroupLink*()> holder, std::function<void()> beforeShowing,
                 QObject* parent = nullptr)
      : QObject(parent), holder_(std::move(holder)), beforeShowing_(std::move(beforeShowing)) {}

  QString link() const { return link_; }
  // Takes each link the current holder announces from now on.
  void follow();
  // Takes the held link, if any.
  void take();
  // The join sheet took the link.
  Q_INVOKABLE void taken();

 signals:
  void linkChanged();
  // A link was taken and published: the window should come to the front.
  void arrived();

 private:
  std::function<OpenedGroupLink*()> holder_;
  std::function<void()> beforeShowing_;
  QString link_;
};

}  // namespace kandro::root
