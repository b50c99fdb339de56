// What a module hands back across its boundary when something can fail: the value, or the
// failure with its cause, the file or folder it concerns and a message. The numeric codes that
// stored files or the suite's other programs rely on are made from it only at those edges.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tallorex {

struct Failure {
  // The file cause in the numbering of the error log (platform::FileCause); 0 when the failure
  // did not come from a file operation.
  int cause = 0;
  std::string path;     // the file or folder concerned; empty when none
  std::string message;  // what went wrong, in English, for the log and the command line
};

template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // Only when !ok().
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// Done, or the failure.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Only when !ok().
  const Failure& failure() const { return *failure_; }

 private:
  std::optional<Failure> failure_;
};

using Status = Result<void>;

}  // namespace tallorex
