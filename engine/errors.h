#pragma once

#include <exception>
#include <string>

namespace zerdan {

// Base of every failure the program reports; carries the text the standard error box shows.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A display text that is no number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Integer division by zero ("div", "mod").
class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};

// The floating-point conditions that end a computation.
class EMathError : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};

}  // namespace zerdan
