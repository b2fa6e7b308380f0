// `ShownEntries`: the rows the message list shows and the list entries they
// make (`MessageListModel::shown`), with the row lookups and the maps made of
// them.
//
// The rows come as a whole (a rebuild) or as edits (the store's logged
// changes); either way they are grouped into entries and the new entries are
// matched to the shown ones by identity. The difference goes to the `View`
// (the list model's begin/end calls) as removes, moves, inserts and
// dataChanged, so the view keeps its items and its place.
//
// A row's `message` map and a batch's card map are made the first time they
// are asked for and kept until the entry's value changes or it leaves; at
// most `kKeptRowMaps` of each are kept, whatever the size of the window.
//
// Thread safety: main thread only, like the list that owns it.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include <QVariant>

#include "app/chat/history/chat_list_entry.h"
#include "app/chat/history/message_section.h"
#include "app/store/ui_chat_message.h"

namespace kandro::chat {

class ShownEntries {
 public:
  static constexpr std::size_t kKeptRowMaps = 512;

  // What the list's view is told, in the pairs QAbstractItemModel takes.
  class View {
   public:
    virtual void beginRemove(int first, int last) = 0;
    virtual void endRemove() = 0;
    virtual void beginMove(int from, int to) = 0;
    virtual void endMove() = 0;
    virtual void beginInsert(int first, int last) = 0;
    virtual void endInsert() = 0;
    // Every role of the entries from `first` to `last` may have changed.
    virtual void changed(int first, int last) = 0;

   protected:
    ~View() = default;
  };

  // `view` must outlive the entries.
  explicit ShownEntries(View& view) : view_(view) {}

  // The shown messages in display order, batches taken apart.
  const std::vector<store::UIChatMessage>& rows() const { return rows_; }
  const std::vector<ChatListEntry>& entries() const { return entries_; }
  int count() const { return static_cast<int>(entries_.size()); }
  // The entry holding the message, or -1.
  int rowOf(const store::Uuid& id) const;
  // The first entry holding a message with the wire id, or -1 (also for an
  // empty id).
  int rowOfWire(const std::string& wireId) const;

  // Shows `next` (each row id once; later copies are dropped), its quotes
  // checked against it. Returns whether the number of entries changed.
  bool show(std::vector<store::UIChatMessage> next, const std::string& selfId);
  // Takes the same steps as the section did for `edits` (and drops
  // `droppedFront` rows from the front), then checks every row's quotes
  // against the window. Returns whether the number of entries changed.
  bool apply(const MessageSection::RowEdits& edits, std::size_t droppedFront,
             const std::string& selfId);
  // No rows, nothing kept; the caller resets its view around it.
  void clear();

  // The map of an entry's identity row, made with `make()` when not kept.
  template <class Make>
  QVariant messageMap(const store::Uuid& id, Make make) const {
    return kept(rowMaps_, id, make);
  }
  // The card map of a batch entry, made with `make()` when not kept.
  template <class Make>
  QVariant batchMap(const store::Uuid& id, Make make) const {
    return kept(batchMaps_, id, make);
  }
  // Drops every kept map (how the rows read has changed).
  void forgetMaps();

 private:
  using Maps = std::unordered_map<store::Uuid, QVariant>;
  template <class Make>
  static QVariant kept(Maps& maps, const store::Uuid& id, Make make) {
    // The view reads the rows around what it shows; maps of rows read long
    // ago are dropped rather than kept for the whole window.
    if (maps.size() >= kKeptRowMaps && maps.count(id) == 0) maps.clear();
    auto [it, made] = maps.try_emplace(id);
    if (made) it->second = make();
    return it->second;
  }
  // Groups `rows_` into entries and brings the shown entries to them.
  bool showEntries();
  void forget(const store::Uuid& id);

  View& view_;
  std::vector<store::UIChatMessage> rows_;
  std::vector<ChatListEntry> entries_;
  mutable Maps rowMaps_;
  mutable Maps batchMaps_;
};

}  // namespace kandro::chat
