// Typed fetch conditions for the model context.
//
// `Col<E, T>` names attribute `T` of entity `E`; comparing it with a value
// makes a `Predicate<E>` whose SQL text holds only the quoted column name and
// `?` placeholders, with the value bound as a parameter. Predicates of one
// entity combine with && and ||; a predicate of another entity does not
// compile.
//
// Thread safety: value types; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/store/schema.h"
#include "app/store/value.h"

namespace kandro::store {

template <typename E>
struct Predicate {
  std::string sql;
  std::vector<Value> params;
};

template <typename E>
Predicate<E> operator&&(Predicate<E> a, const Predicate<E>& b) {
  a.sql = "(" + a.sql + " AND " + b.sql + ")";
  a.params.insert(a.params.end(), b.params.begin(), b.params.end());
  return a;
}

template <typename E>
Predicate<E> operator||(Predicate<E> a, const Predicate<E>& b) {
  a.sql = "(" + a.sql + " OR " + b.sql + ")";
  a.params.insert(a.params.end(), b.params.begin(), b.params.end());
  return a;
}

struct SortDescriptor {
  std::string column;
  bool ascending = true;
  // Compare texts in the user's language order rather than byte order.
  bool localized = false;
};

template <typename T>
struct Unwrapped {
  using type = T;
};
template <typename T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};

template <typename E, typename T>
class Col {
 public:
  using Plain = typename Unwrapped<T>::type;

  explicit Col(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  Predicate<E> operator==(const Plain& v) const { return compare("=", v); }
  Predicate<E> operator!=(const Plain& v) const { return compare("IS NOT", v); }
  Predicate<E> operator<(const Plain& v) const { return compare("<", v); }
  Predicate<E> operator<=(const Plain& v) const { return compare("<=", v); }
  Predicate<E> operator>(const Plain& v) const { return compare(">", v); }
  Predicate<E> operator>=(const Plain& v) const { return compare(">=", v); }

  Predicate<E> isNull() const { return {quoteIdentifier(name_) + " IS NULL", {}}; }
  Predicate<E> notNull() const { return {quoteIdentifier(name_) + " IS NOT NULL", {}}; }

  // Membership in a list of values of any length: the list is bound as one
  // JSON array parameter.
  template <typename Range>
  Predicate<E> in(const Range& values) const {
    nlohmann::json arr = nlohmann::json::array();
    for (const auto& v : values) {
      Value enc = ValueCodec<Plain>::encode(v);
      std::visit(
          [&](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, std::monostate> || std::is_same_v<X, Bytes>) {
              arr.push_back(nullptr);
            } else {
              arr.push_back(x);
            }
          },
          enc);
    }
    return {quoteIdentifier(name_) + " IN (SELECT value FROM json_each(?))",
            {Value(arr.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))}};
  }

  // Texts that end with `suffix`, ignoring ASCII case: a coarse filter whose
  // matches the caller checks again exactly.
  Predicate<E> endsWithLoosely(const std::string& suffix) const {
    std::string pattern = "%";
    for (char c : suffix) {
      if (c == '%' || c == '_' || c == '\\') pattern += '\\';
      pattern += c;
    }
    return {quoteIdentifier(name_) + " LIKE ? ESCAPE '\\'", {Value(pattern)}};
  }

  SortDescriptor ascending() const { return {name_, true, false}; }
  SortDescriptor descending() const { return {name_, false, false}; }
  SortDescriptor localizedAscending() const { return {name_, true, true}; }

 private:
  Predicate<E> compare(const char* op, const Plain& v) const {
    return {quoteIdentifier(name_) + " " + op + " ?", {ValueCodec<Plain>::encode(v)}};
  }
  std::string name_;
};

template <typename E>
struct FetchDescriptor {
  std::optional<Predicate<E>> predicate;
  std::vector<SortDescriptor> sortBy;
  std::optional<std::int64_t> fetchLimit;
  std::optional<std::int64_t> fetchOffset;
};

}  // namespace kandro::store
