// `NewGroupModel`: the sheet that creates a group or a channel.
//
// `isChannel` switches between the two kinds and with them the titles and
// footers; `isPublic` and `encrypted` keep their values while their switch
// is hidden. The name is cut to 128 and the description to 1024
// user-perceived characters as they change; Create needs a name that is not
// blank once trimmed. `encryptionAvailable` holds for a group while the
// connection can create encrypted groups.
//
// `create()`: an encrypted group (a group with `encrypted` on while
// encryption is available) goes the encrypted road of the group service;
// every other room goes as the plain "create" operation (type, trimmed name,
// the description and the members only when not empty), a public channel
// then gets the access "public" (a failure there is only logged), and the
// room is stored as the user's own. Success asks the sheet to close
// (`dismissRequested`) and posts `showChat` with the new chat; a failure
// shows its text in `errorText`.
//
// One case is refused instead: when the user saw the Encrypted switch on but
// the connection can no longer create encrypted groups at Create, nothing is
// sent; the error says so and the switch is turned off, so that a second
// Create makes an open group knowingly.
//
// Thread safety: main thread only. Answers hold the model through a QPointer.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::app {
class AppNotifications;
}
namespace kandro::state {
class AppViewModel;
}
namespace kandro::chat {
class ChatViewModel;
}

namespace kandro::groups {

class GroupService;

class NewGroupModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(bool isChannel READ isChannel WRITE setIsChannel NOTIFY fieldsChanged)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
  Q_PROPERTY(QString desc READ desc WRITE setDesc NOTIFY fieldsChanged)
  Q_PROPERTY(QStringList members READ members WRITE setMembers NOTIFY fieldsChanged)
  Q_PROPERTY(bool isPublic READ isPublic WRITE setIsPublic NOTIFY fieldsChanged)
  Q_PROPERTY(bool encrypted READ encrypted WRITE setEncrypted NOTIFY fieldsChanged)
  Q_PROPERTY(bool encryptionAvailable READ encryptionAvailable NOTIFY fieldsChanged)
  Q_PROPERTY(QString title READ title NOTIFY fieldsChanged)
  Q_PROPERTY(QString nameTitle READ nameTitle NOTIFY fieldsChanged)
  Q_PROPERTY(QString kindFooter READ kindFooter NOTIFY fieldsChanged)
  Q_PROPERTY(QString publicFooter READ publicFooter NOTIFY fieldsChanged)
  Q_PROPERTY(QString selfId READ selfId NOTIFY modelsChanged)
  Q_PROPERTY(bool canCreate READ canCreate NOTIFY fieldsChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

 public:
  explicit NewGroupModel(QObject* parent = nullptr);
  ~NewGroupModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);
  // --- C++ wiring (tests put their own) ---
  void setService(GroupService* service) { service_ = service; }

  bool isChannel() const { return channel_; }
  void setIsChannel(bool on);
  QString name() const { return name_; }
  void setName(const QString& text);
  QString desc() const { return desc_; }
  void setDesc(const QString& text);
  QStringList members() const { return members_; }
  void setMembers(const QStringList& ids);
  bool isPublic() const { return public_; }
  void setIsPublic(bool on);
  bool encrypted() const { return encrypted_; }
  void setEncrypted(bool on);
  bool encryptionAvailable() const;
  QString title() const;
  QString nameTitle() const;
  QString kindFooter() const;
  QString publicFooter() const;
  QString selfId() const;
  bool canCreate() const;
  bool busy() const { return busy_; }
  QString errorText() const { return errorText_.value_or(QString()); }
  bool hasError() const { return errorText_.has_value(); }

  Q_INVOKABLE void create();
  // Where a creation ends, on the main thread; a chat made is shown on
  // `notices`, the bus of the service it was made with.
  void finish(const store::ChatPtr& chat, const std::string& reason,
              app::AppNotifications* notices);

 signals:
  void modelsChanged();
  void fieldsChanged();
  void stateChanged();
  // The sheet should close; `showChat` follows.
  void dismissRequested();

 private:
  void createPlain(const std::string& name, const std::string& desc,
                   const std::vector<std::string>& members);

  QPointer<state::AppViewModel> appVM_;
  QPointer<chat::ChatViewModel> chatVM_;
  GroupService* service_ = nullptr;
  bool channel_ = false;
  QString name_, desc_;
  QStringList members_;
  bool public_ = false;
  bool encrypted_ = true;
  // The Encrypted switch was shown (on a group) since the last Create.
  mutable bool encryptionOffered_ = false;
  bool busy_ = false;
  std::optional<QString> errorText_;
};

}  // namespace kandro::groups
