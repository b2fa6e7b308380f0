#include "app/chat/rows/file_transfers.h"

#include <algorithm>
#include <cmath>

#include <QQmlEngine>

#include "app/chat/chat_view_model.h"
#include "app/media/files/file_preview.h"
#include "app/media/view/byte_count_text.h"
#include "app/media/view/file_control.h"
#include "app/platform/app_language.h"

namespace kandro::chat {
namespace {

const TransferTable* tableOf(const QPointer<ChatViewModel>& vm) {
  return vm ? &vm->files().transfers() : nullptr;
}

}  // namespace

ChatViewModel* FileTransfers::chatViewModel() const { return vm_.data(); }

void FileTransfers::setChatViewModel(ChatViewModel* vm) {
  if (vm == vm_) return;
  if (vm_) {
    disconnect(vm_, nullptr, this, nullptr);
    disconnect(&vm_->session(), nullptr, this, nullptr);
  }
  vm_ = vm;
  if (vm_) {
    connect(vm_, &ChatViewModel::transfersChanged, this, &FileTransfers::bump);
    connect(vm_, &ChatViewModel::expiredFileIdsChanged, this, &FileTransfers::bump);
    connect(&vm_->session(), &SessionView::selfIdChanged, this, &FileTransfers::bump);
    connect(&vm_->session(), &SessionView::connectedChanged, this, &FileTransfers::bump);
  }
  emit chatViewModelChanged();
  bump();
}

void FileTransfers::bump() {
  ++revision_;
  emit revisionChanged();
}

QString FileTransfers::control(const QString& state, const QString& fileId, const QString& sender,
                               const QString& localPath) const {
  media::FileControlInput in;
  in.state = state;
  in.sender = sender;
  in.localPath = localPath;
  if (vm_) {
    const std::string id = fileId.toStdString();
    in.selfId = vm_->session().selfId();
    in.hasKeptCopy = vm_->files().transfers().source(id).has_value();
    in.expired = vm_->files().expiredFileIds().count(id) > 0;
    in.downloadedPath =
        QString::fromStdString(vm_->files().transfers().downloadedPath(id).value_or(""));
  }
  return media::fileControlName(media::fileControl(in).control);
}

QString FileTransfers::openPath(const QString& fileId, const QString& localPath) const {
  if (!localPath.isEmpty() || !vm_) return localPath;
  return QString::fromStdString(
      vm_->files().transfers().downloadedPath(fileId.toStdString()).value_or(""));
}

QString FileTransfers::stateLabel(const QString& state) {
  if (state == QLatin1String("downloading")) return app::localizedString("Downloading...");
  if (state == QLatin1String("uploaded")) return app::localizedString("Uploading...");
  if (state == QLatin1String("done")) return app::localizedString("Done");
  return app::localizedString("Ready");
}

QString FileTransfers::infoLine(double size, const QString& state, const QString& fileId) const {
  QString line = media::byteCountText(static_cast<std::int64_t>(size)) +
                 QStringLiteral(" \u00B7 ") + stateLabel(state);
  // A transfer under way while the connection is down waits for it; Cancel
  // still ends it.
  const bool underWay = state == QLatin1String("downloading") || state == QLatin1String("uploaded");
  if (underWay && vm_ && !vm_->session().connected()) {
    line += QStringLiteral(" \u00B7 ") + app::localizedString("Waiting for the connection");
  }
  if (state == QLatin1String("idle") && vm_ &&
      vm_->files().transfers().isInterrupted(fileId.toStdString())) {
    line +=
        QStringLiteral(" \u00B7 ") + app::localizedString("Interrupted: the connection was lost");
  }
  if (state == QLatin1String("done") && vm_) {
    if (const auto speed = vm_->files().transfers().finalSpeed(fileId.toStdString())) {
      const QString text = media::speedText(*speed);
      if (!text.isEmpty()) line += QStringLiteral(" \u00B7 ") + text;
    }
  }
  return line;
}

QString FileTransfers::countLine(const QString& fileId, double size) const {
  const TransferTable* table = tableOf(vm_);
  const auto counts = table ? table->counts(fileId.toStdString()) : std::nullopt;
  return media::byteCountText(counts ? counts->done : 0) + QStringLiteral(" / ") +
         media::byteCountText(counts ? counts->total : static_cast<std::int64_t>(size));
}

QString FileTransfers::speedLine(const QString& fileId) const {
  const TransferTable* table = tableOf(vm_);
  const auto speed = table ? table->speed(fileId.toStdString()) : std::nullopt;
  return speed ? media::speedText(*speed) : QString();
}

double FileTransfers::fraction(const QString& fileId) const {
  const TransferTable* table = tableOf(vm_);
  const auto value = table ? table->fraction(fileId.toStdString()) : std::nullopt;
  if (!value || !std::isfinite(*value)) return 0;
  return std::clamp(*value, 0.0, 1.0);
}

double FileTransfers::mediaProgress(const QString& fileId) const {
  const TransferTable* table = tableOf(vm_);
  const auto value = table ? table->mediaFraction(fileId.toStdString()) : std::nullopt;
  if (!value) return -1;
  return std::isfinite(*value) ? std::max(*value, 0.0) : 0.0;
}

void FileTransfers::downloadMedia(const QString& fileId) {
  if (vm_) vm_->files().downloadMedia(fileId.toStdString());
}

void FileTransfers::downloadPostMedia(const QString& fileId) {
  if (vm_) vm_->posts().downloadMedia(fileId.toStdString());
}

void FileTransfers::retryMedia(const QString& fileId) {
  if (vm_) vm_->files().retryMediaSend(fileId.toStdString());
}

void FileTransfers::download(const QString& fileId) {
  if (vm_) vm_->files().downloadFile(fileId.toStdString());
}

void FileTransfers::cancelDownload(const QString& fileId) {
  if (vm_) vm_->files().cancelDownload(fileId.toStdString());
}

void FileTransfers::cancelUpload(const QString& fileId) {
  if (vm_) vm_->files().cancelUpload(fileId.toStdString());
}

void FileTransfers::resend(const QString& fileId, const QString& name) {
  if (vm_) vm_->files().sendFileForCard(fileId.toStdString(), name.toStdString());
}

void FileTransfers::setServices(MessageRowsServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  emit servicesChanged();
}

void FileTransfers::openFile(const QString& path) {
  if (path.isEmpty() || services_ == nullptr) return;
  if (auto* preview = services_->filePreview()) preview->show(path);
}

}  // namespace kandro::chat
