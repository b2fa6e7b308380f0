#include "app/store/model_context.h"

#include <algorithm>
#include <memory>

namespace kandro::store {

ModelContext::ModelContext(std::shared_ptr<Database> db)
    : db_(std::move(db)), tracker_(std::make_shared<detail::ChangeTracker>()) {}

ModelContext::~ModelContext() {
  statements_.clear();
  queries_.clear();
  if (db_->inTransaction()) (void)db_->exec("ROLLBACK");
}

void ModelContext::insert(const std::shared_ptr<Model>& model) {
  if (model->state_ != Model::State::Detached) return;
  model->state_ = Model::State::Inserted;
  model->tracker_ = tracker_;
  inserted_.push_back(model);
}

void ModelContext::remove(const std::shared_ptr<Model>& model) {
  switch (model->state_) {
    case Model::State::Inserted:
      std::erase(inserted_, model);
      model->state_ = Model::State::Deleted;
      return;
    case Model::State::Managed:
      model->state_ = Model::State::Deleted;
      deleted_.push_back(model);
      return;
    case Model::State::Detached:
    case Model::State::Deleted:
      return;
  }
}

bool ModelContext::hasChanges() const {
  return !inserted_.empty() || !deleted_.empty() || !tracker_->changed.empty() ||
         db_->inTransaction();
}

std::size_t ModelContext::unsavedCount() const {
  std::size_t n = inserted_.size() + deleted_.size();
  for (const auto& m : tracker_->changed) n += m->changed_ ? 1 : 0;
  for (const auto& [m, how] : written_) n += m->uncommitted_ && !m->changed_ ? 1 : 0;
  return n;
}

Status ModelContext::save() {
  if (Status s = flush(); !s.ok()) return s;
  if (!db_->inTransaction()) return okStatus();
  if (Status s = db_->exec("COMMIT"); !s.ok()) {
    recoverAfterFailure();
    return errors::wrap(s, "storage: save");
  }
  for (auto& [m, how] : written_) m->uncommitted_ = false;
  written_.clear();
  // An observer may add or remove observers (or save again) while told.
  const auto observers = commitObservers_;
  for (const auto& [token, observer] : observers) observer();
  return okStatus();
}

Status ModelContext::writePending() { return flush(); }

std::uint64_t ModelContext::addWriteObserver(WriteObserver observer) {
  const std::uint64_t token = nextWriteObserver_++;
  writeObservers_.emplace_back(token, std::move(observer));
  return token;
}

void ModelContext::removeWriteObserver(std::uint64_t token) {
  std::erase_if(writeObservers_, [token](const auto& entry) { return entry.first == token; });
}

std::uint64_t ModelContext::addCommitObserver(CommitObserver observer) {
  const std::uint64_t token = nextWriteObserver_++;
  commitObservers_.emplace_back(token, std::move(observer));
  return token;
}

void ModelContext::removeCommitObserver(std::uint64_t token) {
  std::erase_if(commitObservers_, [token](const auto& entry) { return entry.first == token; });
}

void ModelContext::noteWritten(Model& m, Write how) {
  for (const auto& [token, observer] : writeObservers_) observer(m, how);
  // One entry per object and transaction is enough to put it back.
  if (m.uncommitted_) return;
  m.uncommitted_ = true;
  written_.emplace_back(m.shared_from_this(), how);
}

void ModelContext::recoverAfterFailure() {
  // A failed statement inside a transaction that is still open keeps the
  // earlier writes in it; the next save commits them.
  if (db_->inTransaction() || written_.empty()) return;
  auto written = std::move(written_);
  written_.clear();
  std::vector<std::shared_ptr<Model>> reinserted;
  for (auto& [m, how] : written) {
    m->uncommitted_ = false;
    if (how == Write::insert) {
      identity_[&m->entityInfo()].erase(m->pk_);
      m->pk_ = 0;
      // Deleted again after it was written: neither write happened.
      if (m->state_ == Model::State::Deleted) continue;
      m->state_ = Model::State::Inserted;
      m->changed_ = false;
      reinserted.push_back(m);
    } else if (m->state_ == Model::State::Deleted) {
      identity_[&m->entityInfo()][m->pk_] = m;
      if (std::find(deleted_.begin(), deleted_.end(), m) == deleted_.end()) deleted_.push_back(m);
    } else if (m->state_ == Model::State::Managed && !m->changed_) {
      m->changed_ = true;
      tracker_->changed.push_back(m);
    }
  }
  // Rows written earlier go first, as they would have.
  inserted_.insert(inserted_.begin(), reinserted.begin(), reinserted.end());
}

Status ModelContext::beginIfNeeded() {
  if (db_->inTransaction()) return okStatus();
  return db_->exec("BEGIN");
}

Status ModelContext::flush() {
  if (inserted_.empty() && deleted_.empty() && tracker_->changed.empty()) return okStatus();
  if (Status s = beginIfNeeded(); !s.ok()) return errors::wrap(s, "storage: save");
  Status status = flushPending();
  if (!status.ok()) recoverAfterFailure();
  return status;
}

Status ModelContext::flushPending() {
  // Each list entry leaves its list only once it is written, so a failure
  // keeps the rest pending for the next attempt.
  while (!deleted_.empty()) {
    if (Status s = writeDelete(*deleted_.back()); !s.ok()) return s;
    deleted_.pop_back();
  }
  std::size_t done = 0;
  Status status;
  for (; done < inserted_.size(); ++done) {
    status = writeInsert(*inserted_[done]);
    if (!status.ok()) break;
  }
  inserted_.erase(inserted_.begin(), inserted_.begin() + static_cast<std::ptrdiff_t>(done));
  if (!status.ok()) return status;
  auto& changed = tracker_->changed;
  while (!changed.empty()) {
    Model& m = *changed.back();
    if (m.state_ == Model::State::Managed && m.changed_) {
      if (Status s = writeUpdate(m); !s.ok()) return s;
    }
    m.changed_ = false;
    changed.pop_back();
  }
  return okStatus();
}

Result<ModelContext::Statements*> ModelContext::statements(const EntityInfo& e) {
  auto it = statements_.find(&e);
  if (it != statements_.end()) return &it->second;
  const std::string table = quoteIdentifier(e.name);
  std::string cols, marks, sets;
  for (const ColumnInfo& c : e.columns) {
    const char* sep = cols.empty() ? "" : ", ";
    cols += sep + quoteIdentifier(c.name);
    marks += std::string(sep) + "?";
    sets += sep + quoteIdentifier(c.name) + " = ?";
  }
  const std::string key = quoteIdentifier(kRowKeyColumn);
  auto ins = db_->prepare("INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")");
  if (!ins.ok()) return ins.error();
  auto upd = db_->prepare("UPDATE " + table + " SET " + sets + " WHERE " + key + " = ?");
  if (!upd.ok()) return upd.error();
  auto del = db_->prepare("DELETE FROM " + table + " WHERE " + key + " = ?");
  if (!del.ok()) return del.error();
  auto [pos, _] =
      statements_.emplace(&e, Statements{std::move(*ins), std::move(*upd), std::move(*del)});
  return &pos->second;
}

Status ModelContext::writeInsert(Model& m) {
  const EntityInfo& e = m.entityInfo();
  auto st = statements(e);
  if (!st.ok()) return errors::wrap(st.error(), "storage: save");
  Statement& s = (*st)->insert;
  s.reset();
  int i = 1;
  for (const ColumnInfo& c : e.columns) (void)s.bind(i++, c.get(m));
  if (Status r = s.run(); !r.ok()) return errors::wrap(r, "storage: save");
  m.pk_ = db_->lastInsertRowId();
  m.state_ = Model::State::Managed;
  m.changed_ = false;
  remember(e, m.shared_from_this());
  noteWritten(m, Write::insert);
  return okStatus();
}

Status ModelContext::writeUpdate(Model& m) {
  const EntityInfo& e = m.entityInfo();
  auto st = statements(e);
  if (!st.ok()) return errors::wrap(st.error(), "storage: save");
  Statement& s = (*st)->update;
  s.reset();
  int i = 1;
  for (const ColumnInfo& c : e.columns) (void)s.bind(i++, c.get(m));
  (void)s.bind(i, Value(m.pk_));
  if (Status r = s.run(); !r.ok()) return errors::wrap(r, "storage: save");
  noteWritten(m, Write::update);
  return okStatus();
}

Status ModelContext::writeDelete(Model& m) {
  const EntityInfo& e = m.entityInfo();
  auto st = statements(e);
  if (!st.ok()) return errors::wrap(st.error(), "storage: save");
  Statement& s = (*st)->remove;
  s.reset();
  (void)s.bind(1, Value(m.pk_));
  if (Status r = s.run(); !r.ok()) return errors::wrap(r, "storage: save");
  identity_[&e].erase(m.pk_);
  noteWritten(m, Write::remove);
  return okStatus();
}

void ModelContext::remember(const EntityInfo& e, const std::shared_ptr<Model>& m) {
  identity_[&e][m->pk_] = m;
  if (++identityEntries_ < purgeAt_) return;
  // Drop entries of objects nobody holds any more.
  identityEntries_ = 0;
  for (auto& [entity, rows] : identity_) {
    std::erase_if(rows, [](const auto& kv) { return kv.second.expired(); });
    identityEntries_ += rows.size();
  }
  purgeAt_ = std::max<std::size_t>(4096, identityEntries_ * 2);
}

Result<Statement*> ModelContext::prepareQuery(const EntityInfo& e, const Query& q, bool count) {
  std::string sql = "SELECT ";
  if (count) {
    sql += "COUNT(*)";
  } else {
    sql += quoteIdentifier(kRowKeyColumn);
    for (const ColumnInfo& c : e.columns) sql += ", " + quoteIdentifier(c.name);
  }
  sql += " FROM " + quoteIdentifier(e.name);
  if (!q.where.empty()) sql += " WHERE " + q.where;
  if (!count) {
    for (std::size_t i = 0; i < q.sortBy.size(); ++i) {
      const SortDescriptor& s = q.sortBy[i];
      sql += i == 0 ? " ORDER BY " : ", ";
      sql += quoteIdentifier(s.column);
      if (s.localized) sql += " COLLATE LOCALIZED";
      sql += s.ascending ? " ASC" : " DESC";
    }
  }
  std::vector<Value> params = q.params;
  if (!count && (q.limit || q.offset)) {
    sql += " LIMIT ? OFFSET ?";
    params.emplace_back(q.limit.value_or(-1));
    params.emplace_back(q.offset.value_or(0));
  }
  auto it = queries_.find(sql);
  if (it == queries_.end()) {
    auto stmt = db_->prepare(sql);
    if (!stmt.ok()) return stmt.error();
    if (queries_.size() >= kKeptQueries) queries_.clear();
    it = queries_.emplace(std::move(sql), std::move(*stmt)).first;
  }
  Statement* stmt = &it->second;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (Status s = stmt->bind(static_cast<int>(i + 1), params[i]); !s.ok()) {
      stmt->reset();
      return s;
    }
  }
  return stmt;
}

Result<std::vector<std::shared_ptr<Model>>> ModelContext::fetchRows(const EntityInfo& e,
                                                                    const Query& q) {
  if (Status s = flush(); !s.ok()) return errors::wrap(s, "storage: fetch " + e.name);
  auto prepared = prepareQuery(e, q, false);
  if (!prepared.ok()) return errors::wrap(prepared.error(), "storage: fetch " + e.name);
  Statement* stmt = *prepared;
  // Rewound whatever the outcome, so that it holds no read open.
  const std::unique_ptr<Statement, void (*)(Statement*)> rewind(stmt,
                                                                [](Statement* s) { s->reset(); });
  std::vector<std::shared_ptr<Model>> out;
  auto& known = identity_[&e];
  for (;;) {
    auto row = stmt->step();
    if (!row.ok()) {
      // A read can end the open transaction too (a full disk when the page
      // cache spills, an I/O error): what it held is pending again.
      recoverAfterFailure();
      return errors::wrap(row.error(), "storage: fetch " + e.name);
    }
    if (!*row) break;
    std::int64_t pk = stmt->columnInt(0);
    if (auto it = known.find(pk); it != known.end()) {
      if (auto alive = it->second.lock()) {
        out.push_back(std::move(alive));
        continue;
      }
    }
    std::shared_ptr<Model> m = e.make();
    int i = 1;
    for (const ColumnInfo& c : e.columns) c.set(*m, stmt->column(i++));
    m->pk_ = pk;
    m->state_ = Model::State::Managed;
    m->tracker_ = tracker_;
    remember(e, m);
    out.push_back(std::move(m));
  }
  return out;
}

Result<std::int64_t> ModelContext::countRows(const EntityInfo& e, const Query& q) {
  if (Status s = flush(); !s.ok()) return errors::wrap(s, "storage: count " + e.name);
  auto prepared = prepareQuery(e, q, true);
  if (!prepared.ok()) return errors::wrap(prepared.error(), "storage: count " + e.name);
  Statement* stmt = *prepared;
  auto row = stmt->step();
  const std::int64_t count = row.ok() && *row ? stmt->columnInt(0) : 0;
  stmt->reset();
  if (!row.ok()) {
    recoverAfterFailure();
    return errors::wrap(row.error(), "storage: count " + e.name);
  }
  return count;
}

}  // namespace kandro::store
