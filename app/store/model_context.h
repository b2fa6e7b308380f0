// The model context: fetch, insert, delete and save of live models.
//
// The context keeps an identity map (row identity -> object, held weakly), so
// every fetch that meets a row another caller already holds returns that same
// object. Inserted, deleted and changed objects are pending until the next
// fetch or save writes them into the open transaction of the connection;
// fetches therefore see the context's unsaved changes, and `save` commits them
// all at once. A failed save rolls nothing back: the changes stay for the next
// save. When SQLite itself abandons the open transaction (a full disk, an I/O
// error), every object that transaction had written becomes pending again, so
// nothing unsaved is dropped; such objects report `hasUnsavedChanges()` until
// a save commits them. Destroying the context discards what was never saved.
//
// Thread safety: a context and its objects are confined to one thread (the
// main thread in the app).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/store/model.h"
#include "app/store/predicate.h"
#include "app/store/sqlite_db.h"

namespace kandro::store {

// The untyped form of a fetch descriptor.
struct Query {
  std::string where;
  std::vector<Value> params;
  std::vector<SortDescriptor> sortBy;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};

class ModelContext {
 public:
  enum class Write { insert, update, remove };
  // Told of each row the context writes into the open transaction, right
  // after the write, on the context's thread. A row written twice before a
  // commit is told twice; a failed save that puts rows back tells nothing.
  using WriteObserver = std::function<void(const Model& model, Write how)>;
  // Told after each commit of the open transaction, on the context's thread.
  using CommitObserver = std::function<void()>;

  explicit ModelContext(std::shared_ptr<Database> db);
  ~ModelContext();
  ModelContext(const ModelContext&) = delete;
  ModelContext& operator=(const ModelContext&) = delete;

  template <typename E>
  Result<std::vector<std::shared_ptr<E>>> fetch(const FetchDescriptor<E>& d = {}) {
    auto rows = fetchRows(E::entity(), toQuery(d));
    if (!rows.ok()) return rows.error();
    std::vector<std::shared_ptr<E>> out;
    out.reserve(rows->size());
    for (auto& m : *rows) out.push_back(std::static_pointer_cast<E>(std::move(m)));
    return out;
  }

  template <typename E>
  Result<std::int64_t> fetchCount(const FetchDescriptor<E>& d = {}) {
    return countRows(E::entity(), toQuery(d));
  }

  // Adds a new object; it is written by the next fetch or save.
  void insert(const std::shared_ptr<Model>& model);
  // Deletes an object (inserted or fetched); deleting twice does nothing.
  void remove(const std::shared_ptr<Model>& model);
  // Writes every pending change and commits.
  Status save();
  bool hasChanges() const;
  // How many objects wait for a save that commits them.
  std::size_t unsavedCount() const;
  // Writes the pending changes into the open transaction without committing,
  // as every fetch does first.
  Status writePending();

  // Returns a token for `removeWriteObserver`.
  std::uint64_t addWriteObserver(WriteObserver observer);
  void removeWriteObserver(std::uint64_t token);
  // Returns a token for `removeCommitObserver`.
  std::uint64_t addCommitObserver(CommitObserver observer);
  void removeCommitObserver(std::uint64_t token);

  Database& database() { return *db_; }

 private:
  struct Statements {
    Statement insert;
    Statement update;
    Statement remove;
  };

  template <typename E>
  static Query toQuery(const FetchDescriptor<E>& d) {
    Query q;
    if (d.predicate) {
      q.where = d.predicate->sql;
      q.params = d.predicate->params;
    }
    q.sortBy = d.sortBy;
    q.limit = d.fetchLimit;
    q.offset = d.fetchOffset;
    return q;
  }

  Result<std::vector<std::shared_ptr<Model>>> fetchRows(const EntityInfo& e, const Query& q);
  Result<std::int64_t> countRows(const EntityInfo& e, const Query& q);
  // The query's statement, bound and ready to step; it stays owned by the
  // context (see `queries_`) and must be reset by the caller after use.
  Result<Statement*> prepareQuery(const EntityInfo& e, const Query& q, bool count);
  Status flush();
  Status flushPending();
  Status beginIfNeeded();
  Result<Statements*> statements(const EntityInfo& e);
  Status writeInsert(Model& m);
  Status writeUpdate(Model& m);
  Status writeDelete(Model& m);
  void remember(const EntityInfo& e, const std::shared_ptr<Model>& m);
  void noteWritten(Model& m, Write how);
  // After a failure: when the transaction is gone, puts back what it held.
  void recoverAfterFailure();

  std::shared_ptr<Database> db_;
  std::shared_ptr<detail::ChangeTracker> tracker_;
  std::vector<std::shared_ptr<Model>> inserted_;
  std::vector<std::shared_ptr<Model>> deleted_;
  // What the open transaction has written, in order.
  std::vector<std::pair<std::shared_ptr<Model>, Write>> written_;
  std::unordered_map<const EntityInfo*, std::unordered_map<std::int64_t, std::weak_ptr<Model>>>
      identity_;
  std::size_t identityEntries_ = 0;
  std::size_t purgeAt_ = 4096;
  std::unordered_map<const EntityInfo*, Statements> statements_;
  std::vector<std::pair<std::uint64_t, WriteObserver>> writeObservers_;
  std::vector<std::pair<std::uint64_t, CommitObserver>> commitObservers_;
  std::uint64_t nextWriteObserver_ = 1;
  // Prepared fetch and count statements by their SQL, so that a query asked
  // again (a chat's newest page, the events of a page) is not parsed and
  // planned again. Dropped whole when `kKeptQueries` are held: a predicate
  // with a list of values makes one text per list length.
  static constexpr std::size_t kKeptQueries = 64;
  std::unordered_map<std::string, Statement> queries_;
};

}  // namespace kandro::store
