// Test-only: a real chat view model for the composer screens, over a store in
// a temporary folder and an SDK client stand-in that records what is sent.
//
// Thread safety: main thread only; the recording client is safe from the view
// model's send threads.
#pragma once

#include <memory>

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include "app/store/storage_service.h"

namespace kandro::chat::testing {

class ScreenViewModel;

class ComposerFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* chatViewModel READ chatViewModel CONSTANT)

 public:
  ComposerFixture();
  ~ComposerFixture() override;

  QObject* chatViewModel();

  // Signs in as `user` with an issued session; `connected` turns true later.
  Q_INVOKABLE void connectAs(const QString& user);
  // The texts handed to the SDK so far, in order.
  Q_INVOKABLE QStringList sentTexts() const;
  Q_INVOKABLE void setSendWithReturn(bool on);

 private:
  QTemporaryDir dir_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  std::unique_ptr<ScreenViewModel> screen_;
};

}  // namespace kandro::chat::testing
