// The names of the three events the back end sends to the page.
#pragma once

namespace ombrel::events {

inline constexpr const char* kMenuCommand = "menu-command";
inline constexpr const char* kDocumentChanged = "document-changed";
inline constexpr const char* kNotice = "notice";

}  // namespace ombrel::events
