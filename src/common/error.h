// The one error type of the back end: a user-facing text with an optional
// wrapped cause that stays recognisable, and the result aliases built on
// std::expected. No exception crosses an operation; failures travel as
// these values.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ombrel {

// A stable name for a kind of failure, carried beside the message text so
// that callers (the page among them) branch on the kind, never on the text.
// The names are declared with the page contract (src/contract/page.json),
// which generates a constant for each in contract/error_kinds.h; the
// constructor only takes a literal, so a name always outlives its errors.
class ErrorKind {
 public:
  consteval explicit ErrorKind(const char* name) : name_(name) {}
  constexpr std::string_view name() const { return name_; }
  friend constexpr bool operator==(ErrorKind a, ErrorKind b) { return a.name() == b.name(); }

 private:
  const char* name_;
};

class Error {
 public:
  Error() = default;

  // A plain error whose text is shown to the user unchanged.
  static Error message(std::string text);
  // An operating-system failure: the text is the system's own, `code` the errno.
  static Error system(int code);
  // `format` holds one "%w", replaced by the cause's text; the cause stays
  // reachable through is().
  static Error wrap(std::string_view format, const Error& cause);
  // A plain error of a declared kind.
  static Error message(ErrorKind kind, std::string text);

  const std::string& text() const;
  // The errno of this error or of the first system error among its causes; 0 if none.
  int systemCode() const;
  const Error* cause() const;
  // Whether this error is `other`, or wraps it somewhere down its chain. Identity,
  // not text, is compared: a shared error value keeps its identity in copies.
  bool is(const Error& other) const;
  // The kind of this error or, when it has none, of the first of its causes
  // that has one; none when no error in the chain was given a kind.
  std::optional<ErrorKind> kind() const;
  bool empty() const { return !node_; }

 private:
  struct Node {
    std::string text;
    int code = 0;
    std::shared_ptr<const Error> cause;
    std::optional<ErrorKind> kind;
  };
  std::shared_ptr<const Node> node_;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// The system's text for an errno, safe to ask from any thread.
std::string systemText(int code);

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error::message(std::move(text))); }
inline std::unexpected<Error> fail(ErrorKind kind, std::string text) {
  return std::unexpected(Error::message(kind, std::move(text)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }
inline std::unexpected<Error> failErrno() { return std::unexpected(Error::system(errno)); }

}  // namespace ombrel

// Evaluates a Result or Status; on failure returns its error from the
// enclosing function, otherwise yields the value (nothing for a Status).
#define TRY(expr)                                                             \
  ({                                                                          \
    auto&& try_result_ = (expr);                                              \
    if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
    *std::move(try_result_);                                                  \
  })
