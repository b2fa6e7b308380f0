#include "app/chat/shared/shared_media_rows_model.h"

#include <QQmlEngine>

#include "app/chat/chat_view_model.h"
#include "app/chat/shared/shared_media_source.h"
#include "app/chat/shared/shared_section.h"
#include "app/client/engine_services.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::chat {

store::StorageService& SharedMediaRowsModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the shared media rows");
}

SharedMediaRowsModel::SharedMediaRowsModel(QObject* parent)
    : QAbstractListModel(parent), storage_(nullptr) {}

state::AppViewModel* SharedMediaRowsModel::appViewModel() const { return appVM_.data(); }
ChatViewModel* SharedMediaRowsModel::chatViewModel() const { return chatVM_.data(); }

void SharedMediaRowsModel::setAppViewModel(state::AppViewModel* vm) {
  if (vm == appVM_) return;
  appVM_ = vm;
  emit modelsChanged();
}

void SharedMediaRowsModel::setChatViewModel(ChatViewModel* vm) {
  if (vm == chatVM_) return;
  chatVM_ = vm;
  emit modelsChanged();
}

void SharedMediaRowsModel::setChatId(const QString& id) {
  if (id == chatId_) return;
  chatId_ = id;
  emit modelsChanged();
}

void SharedMediaRowsModel::setStorage(store::StorageService* storage) { storage_ = storage; }

void SharedMediaRowsModel::loadCounts() {
  std::vector<store::UIChatMessage> rows;
  if (appVM_) {
    const std::string self = chatVM_ ? chatVM_->session().selfId().toStdString() : std::string();
    const auto chat = chatWithId(appVM_.data(), store::Uuid::parse(chatId_.toStdString()));
    rows = sharedMediaRows(chat, self, *appVM_, storage());
  }
  counts_ = sharedCounts(rows);
  emit dataChanged(index(0), index(rowCount() - 1), {CountRole, EnabledRole});
}

int SharedMediaRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kSharedSections.size());
}

QVariant SharedMediaRowsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const auto at = static_cast<std::size_t>(index.row());
  const SharedSection section = kSharedSections[at];
  const int count = counts_ ? (*counts_)[at] : 0;
  switch (role) {
    case SectionRole: {
      const auto raw = rawValue(section);
      return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    }
    case TitleRole:
      return localized(titleKey(section));
    case IconRole:
      return QString::fromUtf8(iconName(section));
    case CountRole:
      return count;
    case EnabledRole:
      return count > 0;
    default:
      return {};
  }
}

QHash<int, QByteArray> SharedMediaRowsModel::roleNames() const {
  return {{SectionRole, "section"},
          {TitleRole, "title"},
          {IconRole, "symbol"},
          {CountRole, "count"},
          {EnabledRole, "available"}};
}

}  // namespace kandro::chat
