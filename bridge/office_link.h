#pragma once

// The link to a running office, as the key sees it: plain C++, so the key and its tests need no
// office headers, and the office client itself can live in a module loaded at the first press.

#include <memory>
#include <stdexcept>
#include <string>

namespace zerdan::bridge {

// What the office answered for one expression, before it becomes a Number.
struct OfficeAnswer {
  enum class Kind {
    Value,  // a plain number
    Truth,  // a truth value; `number` is non-zero for true
    Date,   // a date or time; `number` counts days since 30 December 1899
    Empty,  // nothing at all
    Text,   // a string, in `text` (UTF-8)
    Error,  // one of the office's error values, or a text it could not parse
  };
  Kind kind = Kind::Error;
  double number = 0;
  std::string text;
};

// Any failure of a call into the office: no connection, a refused call, a lost connection.
class EOfficeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The office went away: the link is lost. An office that goes while asked to quit has quit.
class OfficeGone : public EOfficeError {
 public:
  using EOfficeError::EOfficeError;
};

// One link to an office: made by OfficeClient::Connect, released by its destructor.
class OfficeLink {
 public:
  virtual ~OfficeLink() = default;
  // Evaluates the expression as a spreadsheet formula would. Throws EOfficeError.
  virtual OfficeAnswer Evaluate(const std::string& expression) = 0;
  // Asks the office to quit. Throws OfficeGone when it went away, EOfficeError when it refused.
  virtual void Quit() = 0;
};

// Makes links to an office that serves a named pipe. Calls may come from any one thread at a time.
class OfficeClient {
 public:
  virtual ~OfficeClient() = default;
  // Throws EOfficeError when nothing answers on the pipe or the office refuses the link.
  virtual std::unique_ptr<OfficeLink> Connect(const std::string& pipe_name) = 0;
  // Records the office's version in its profile as the version it last ran (the office does that
  // itself only where it shows a window; without it every start is a first start) and asks it to
  // quit, opening no document. Throws EOfficeError.
  virtual void RecordVersionAndQuit(const std::string& pipe_name) = 0;
};

// The module's one exported symbol: gives the process-wide client for the office installed in
// `office_program_dir` (the folder of its fundamentalrc), or null when it cannot be set up.
// The module stays loaded for the life of the process, and so does the client.
using OfficeClientEntry = OfficeClient* (*)(const char* office_program_dir) noexcept;
inline constexpr const char* kOfficeClientEntryName = "zerdan_office_client";

}  // namespace zerdan::bridge
