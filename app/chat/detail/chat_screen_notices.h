// `ChatScreenNotices`: the notices of the open chat
// (`ChatDetailState::notices`): the closed-room line with its join offer and
// the rejoin under way, the unknown-sender banner with its create-contact
// sheet, and the keys-changed banner. The rules are chat_notices.h's.
//
// Thread safety: main thread only, like the screen that owns it. A rejoin
// that ends after the part is gone is dropped.
#pragma once

#include <optional>
#include <string>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::chat {

class ScreenChat;
class ChatEncryptionFeed;
class ChatScreenCapabilities;
class ChatScreenHeader;

class ChatScreenNotices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The notices of a ChatDetailState")
  // The closed-room line with its join offer, and the rejoin.
  Q_PROPERTY(QString closedRoomText READ closedRoomText NOTIFY textsChanged)
  Q_PROPERTY(bool rejoinOffered READ rejoinOffered NOTIFY textsChanged)
  Q_PROPERTY(bool rejoining READ rejoining NOTIFY rejoinChanged)
  Q_PROPERTY(QString rejoinError READ rejoinError NOTIFY rejoinChanged)
  // The banners.
  Q_PROPERTY(bool unknownSenderBannerShown READ unknownSenderBannerShown NOTIFY bannersChanged)
  Q_PROPERTY(QString unknownSenderText READ unknownSenderText NOTIFY textsChanged)
  Q_PROPERTY(bool keysChangedShown READ keysChangedShown NOTIFY bannersChanged)
  Q_PROPERTY(QString keysChangedText READ keysChangedText NOTIFY textsChanged)
  Q_PROPERTY(bool showCreateContactSheet READ showCreateContactSheet WRITE setShowCreateContactSheet
                 NOTIFY bannersChanged)

 public:
  // The encryption states, the header and the capabilities are the
  // screen's and outlive this part.
  ChatScreenNotices(const ScreenChat& screen, QObject* parent, ChatEncryptionFeed& encryption,
                    const ChatScreenHeader& header, const ChatScreenCapabilities& capabilities);

  // The notices as a new screen has them, without a word (another chat on
  // the screen).
  void reset();

  QString closedRoomText() const;
  bool rejoinOffered() const;
  bool rejoining() const { return rejoining_; }
  QString rejoinError() const;
  // Joins the left room again (the chat's room id, no invitation code).
  Q_INVOKABLE void rejoin();
  bool unknownSenderBannerShown() const;
  // The user has not said "Later" to the unknown-sender banner on this
  // screen.
  bool unknownSenderWelcome() const { return showUnknownSenderBanner_; }
  QString unknownSenderText() const;
  bool keysChangedShown() const;
  QString keysChangedText() const;
  bool showCreateContactSheet() const { return showCreateContactSheet_; }
  void setShowCreateContactSheet(bool v);
  // "Later": hides the unknown-sender banner for this screen only.
  Q_INVOKABLE void dismissUnknownSender();
  // "OK" of the keys-changed notice: the peer leaves the changed set.
  Q_INVOKABLE void acknowledgeKeysChanged();

 signals:
  // The chat record was read again.
  void textsChanged();
  void rejoinChanged();
  void bannersChanged();

 private:
  const ScreenChat& screen_;
  ChatEncryptionFeed& encryption_;
  const ChatScreenHeader& header_;
  const ChatScreenCapabilities& capabilities_;
  bool rejoining_ = false;
  std::optional<std::string> rejoinError_;
  bool showUnknownSenderBanner_ = true;
  bool showCreateContactSheet_ = false;
};

}  // namespace kandro::chat
