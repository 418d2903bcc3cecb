/*
 * Builds errors as immutable, shared nodes and answers questions by walking from an error through
 * its causes. Copies of an Error point at the same node, which is what lets is() recognise a value
 * after copying or wrapping. A default-constructed Error has no node, and a walk stops there.
 */
#include "common/error.h"

#include <cerrno>
#include <cstring>

namespace ombrel {

Error Error::message(std::string text) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(text), 0, nullptr});
  return e;
}

Error Error::message(ErrorKind kind, std::string text) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(text), 0, nullptr, kind});
  return e;
}

std::string systemText(int code) {
  // The GNU strerror_r returns the text, in the buffer or a static one;
  // strerror itself may share one buffer among threads for unknown codes.
  char buffer[256];
  return ::strerror_r(code, buffer, sizeof buffer);
}

Error Error::system(int code) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{systemText(code), code, nullptr});
  return e;
}

Error Error::wrap(std::string_view format, const Error& cause) {
  std::string text(format);
  // Only the first "%w" is replaced; a format without one stays as it is, and the cause is linked
  // either way.
  if (auto at = text.find("%w"); at != std::string::npos) text.replace(at, 2, cause.text());
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(text), 0, std::make_shared<const Error>(cause)});
  return e;
}

const std::string& Error::text() const {
  static const std::string none;
  return node_ ? node_->text : none;
}

// A node made by wrap() has code 0, so the walk passes through it: a wrapped errno 2 still yields
// 2.
int Error::systemCode() const {
  for (const Error* e = this; e && e->node_; e = e->cause())
    if (e->node_->code) return e->node_->code;
  return 0;
}

std::optional<ErrorKind> Error::kind() const {
  for (const Error* e = this; e && e->node_; e = e->cause())
    if (e->node_->kind) return e->node_->kind;
  return std::nullopt;
}

const Error* Error::cause() const { return node_ ? node_->cause.get() : nullptr; }

bool Error::is(const Error& other) const {
  // An empty error matches nothing, not even another empty one.
  if (!other.node_) return false;
  for (const Error* e = this; e && e->node_; e = e->cause())
    if (e->node_ == other.node_) return true;
  return false;
}

}  // namespace ombrel
