// One small shape for an operation that either gives a value or fails with a
// text the caller can show or log. Status is the same for operations that
// give nothing back.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quatrane::common {

template <typename T>
class Result {
 public:
  // A success holding the value.
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  // A failure with its reason (never empty; "failed" when none is given).
  static Result failure(std::string error) {
    Result r;
    r.error_ = error.empty() ? std::string("failed") : std::move(error);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Empty on success.
  const std::string& error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

class Status {
 public:
  static Status success() { return Status(); }
  static Status failure(std::string error) {
    Status s;
    s.error_ = error.empty() ? std::string("failed") : std::move(error);
    return s;
  }
  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
};

}  // namespace quatrane::common
