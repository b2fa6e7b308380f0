// The base of the live persistent models.
//
// A model object stands for one row. Within one `ModelContext` a row is one
// object (the context's identity map), so two references to the same row are
// the same pointer: equality of models is identity of the stored row, never a
// comparison of values. Every attribute write goes through a setter that marks
// the object changed (so the next save writes it, even when the caller has
// dropped its reference) and tells the object's observers which attribute
// changed.
//
// Thread safety: a model object belongs to the thread of its context (the main
// thread in the app); it is not safe to share across threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/store/schema.h"

namespace kandro::store {

class ModelContext;

namespace detail {
// Holds changed objects alive until their context writes them.
struct ChangeTracker {
  std::vector<std::shared_ptr<Model>> changed;
};
}  // namespace detail

class Model : public std::enable_shared_from_this<Model> {
 public:
  using Observer = std::function<void(std::string_view attribute)>;

  virtual ~Model() = default;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  virtual const EntityInfo& entityInfo() const = 0;

  // The stored row's identity: 0 until the row has been written.
  std::int64_t persistentId() const { return pk_; }
  bool isDeleted() const { return state_ == State::Deleted; }
  // Whether the object holds something the store file does not have yet: it
  // was inserted or changed and no save has committed that. Such an object
  // stays pending in its context, and every later save tries it again.
  bool hasUnsavedChanges() const {
    return state_ == State::Inserted || changed_ || (state_ == State::Managed && uncommitted_);
  }

  // Observers are called after each attribute write, on the writing thread.
  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

 protected:
  Model() = default;
  void didChange(std::string_view attribute);

 private:
  friend class ModelContext;
  enum class State { Detached, Inserted, Managed, Deleted };

  std::int64_t pk_ = 0;
  State state_ = State::Detached;
  bool changed_ = false;
  // Written into the open transaction, not yet committed.
  bool uncommitted_ = false;
  std::weak_ptr<detail::ChangeTracker> tracker_;
  std::vector<std::pair<std::uint64_t, Observer>> observers_;
  std::uint64_t nextObserver_ = 1;
};

// A column description for the attribute held in `member` of model type `M`.
template <typename M, typename T>
ColumnInfo column(std::string name, T M::*member, std::optional<Value> defaultValue = {}) {
  return ColumnInfo{
      std::move(name),
      ValueCodec<T>::kType,
      kIsOptional<T>,
      std::move(defaultValue),
      [member](const Model& m) { return ValueCodec<T>::encode(static_cast<const M&>(m).*member); },
      [member](Model& m, const Value& v) { static_cast<M&>(m).*member = ValueCodec<T>::decode(v); },
  };
}

}  // namespace kandro::store

// Declares a stored attribute: the getter `name()`, the observed setter and the
// member `name_`.
#define KANDRO_STORE_ATTR(Type, name, setter)  \
 public:                                       \
  const Type& name() const { return name##_; } \
  void setter(Type value) {                    \
    name##_ = std::move(value);                \
    didChange(#name);                          \
  }                                            \
                                               \
 private:                                      \
  Type name##_ {}
