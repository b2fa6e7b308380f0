// A picker for tests: it records each request and answers at once like a
// user would, with `answer` (empty: the user cancelled).
#pragma once

#include <QString>
#include <QStringList>

#include "app/media/files/file_picker.h"

namespace kandro::media::testing {

class AnsweringPicker final : public FilePicker {
 public:
  QStringList answer;
  FilePickRequest seen;
  int shown = 0;
  void pick(const FilePickRequest& request,
            std::function<void(const QStringList&)> chosen) override {
    seen = request;
    ++shown;
    if (!answer.isEmpty()) chosen(answer);
  }
};

// `count` picture paths, p0.jpg, p1.jpg, ...
inline QStringList numberedPictures(int count) {
  QStringList files;
  for (int i = 0; i < count; ++i) files << QString("/home/u/p%1.jpg").arg(i);
  return files;
}

}  // namespace kandro::media::testing
