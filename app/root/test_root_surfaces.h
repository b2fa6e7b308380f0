// Test doubles of the app state and the call view model for the root
// window's tests: a settable chat list and a call state that tests move.
//
// Thread safety: main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include "app/root/root_surfaces.h"

namespace kandro::root::testing {

class FakeAppSurface : public AppSurface {
  Q_OBJECT
  Q_PROPERTY(int startCalls MEMBER startCalls NOTIFY startCallsChanged)
  Q_PROPERTY(bool acceptResult MEMBER acceptResult)
  Q_PROPERTY(QString visibleChatId MEMBER visibleChatId)

 public:
  explicit FakeAppSurface(QObject* parent = nullptr) : AppSurface(parent) {}

  QList<ChatSummary> chats() const override { return chats_; }
  void start() override;
  void setVisibleChatId(const QString& id) override { visibleChatId = id; }
  void acceptTerms() override;

  void setChats(QList<ChatSummary> chats);
  // From QML: a list of {id, title, kind, unread, groupState}.
  Q_INVOKABLE void setChatRows(const QVariantList& rows);

  int startCalls = 0;
  bool acceptResult = true;
  QString visibleChatId;

 signals:
  void startCallsChanged();

 private:
  QList<ChatSummary> chats_;
};

class FakeCallSurface : public kandro::calls::CallSurface {
  Q_OBJECT
  // "answer", "decline" and "hangUp", in the order asked.
  Q_PROPERTY(QStringList actions MEMBER actions)

 public:
  explicit FakeCallSurface(QObject* parent = nullptr) : calls::CallSurface(parent) {}

  void attachClient(QObject* client) override { attached = client; }
  void startCall(const QString& peerId, const QString& roomId, const QString& kind) override;
  void answer() override { actions << QStringLiteral("answer"); }
  void decline() override { actions << QStringLiteral("decline"); }
  void hangUp() override { actions << QStringLiteral("hangUp"); }
  // From QML: moves the call to `state` (a `calls::CallSurface::State` value).
  Q_INVOKABLE void moveTo(int state, const QString& peerId = {}, const QString& kind = {},
                          const QString& reason = {});

  QObject* attached = nullptr;
  QStringList started;
  QStringList actions;
};

}  // namespace kandro::root::testing
