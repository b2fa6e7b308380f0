#include <QFileDialog>

#include "app/media/files/file_picker.h"

namespace kandro::media {
namespace {

class SystemFilePicker final : public FilePicker {
 public:
  void pick(const FilePickRequest& request,
            std::function<void(const QStringList&)> chosen) override {
    // Free-standing (no parent window) and not modal: the app goes on while
    // it is open. It deletes itself once closed.
    auto* dialog = new QFileDialog(nullptr, request.title, request.directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
    if (request.mode == FilePickRequest::Mode::saveFile) {
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      dialog->selectFile(request.suggestedName);
    } else {
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
    }
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen = std::move(chosen)](const QStringList& files) {
                       if (!files.isEmpty()) chosen(files);
                     });
    dialog->open();
  }
};

}  // namespace

FilePicker& systemFilePicker() {
  static SystemFilePicker picker;
  return picker;
}

}  // namespace kandro::media
