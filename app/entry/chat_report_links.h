// `ChatReportLinks`: the report sheet's links to the chat view model (the
// context messages and the sending) and to the app's block list. A reported
// message is found in the chat store by its wire id.
//
// Thread safety: main thread only. The view model is held weakly: once it is
// gone a report counts no context and is never sent.
#pragma once

#include <QPointer>

#include "app/chat/chat_view_model.h"
#include "app/people/contacts/block_list.h"
#include "app/settings/report_links.h"
#include "app/store/storage_service.h"

namespace kandro::entry {

class ChatReportLinks : public settings::ReportLinks {
 public:
  // `storage` and `blocks` must outlive the links.
  ChatReportLinks(chat::ChatViewModel& vm, store::StorageService& storage,
                  contacts::BlockList& blocks)
      : vm_(&vm), storage_(storage), blocks_(blocks) {}

  int contextCount(const settings::ReportSubject& subject) override;
  void send(const settings::ReportSubject& subject, const QString& reason, const QString& comment,
            std::function<void(bool)> done) override;
  bool blockListAvailable() override;
  bool isBlocked(const QString& user) override;
  void block(const QString& user) override;

  // The view model's form of `subject`.
  chat::ReportSubject chatSubject(const settings::ReportSubject& subject) const;

 private:
  QPointer<chat::ChatViewModel> vm_;
  store::StorageService& storage_;
  contacts::BlockList& blocks_;
};

}  // namespace kandro::entry
