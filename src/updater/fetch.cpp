/*
 * Builds the cancellation error once and hands out that same object.
 */
#include "updater/fetch.h"

namespace ombrel::updater {

const Error& cancelledError() {
  static const Error cancelled = Error::message("the update was cancelled");
  return cancelled;
}

}  // namespace ombrel::updater
