// The lexical path rules shared by the back end: cleaning a slash-separated
// path, the folder and the last element of a path, and the names that
// Windows reserves for devices. Nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

namespace ombrel {

// The shortest path naming the same file as `path` by lexical processing
// alone: repeated "/" collapse, "." elements go, ".." removes the named
// element before it (and is dropped right after a leading "/"; a relative
// path keeps the ".." it starts with), no trailing "/" except for "/"
// itself. An empty result becomes ".".
std::string cleanPath(std::string_view path);

// The folder that holds the last element of `path`, cleaned as above: "."
// when the path has no "/", "/" for an element right below the root. For
// the lexical rules (containment, links, resource roots), where "a/../b"
// and "b" must compare equal.
std::string folderOf(std::string_view path);

// The folder of `path` exactly as written: the text before the last "/",
// "/" when that is the first character, "." when there is none. For
// creating or opening the folder in which the system will find `path`:
// unlike the cleaned form, "link/../x" keeps the element the system
// resolves, since ".." after a symbolic link leads to the link's target's
// parent, not back to where the link lies.
std::string folderAsWritten(std::string_view path);

// The last element of `path`: trailing slashes are ignored, an empty path
// gives "." and a path of slashes only gives "/".
std::string lastPathElement(std::string_view path);

// Whether `element` names a device on Windows (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0 to COM9 and LPT0 to LPT9, the digits also as superscript
// one, two and three), in any case, alone or followed by an extension, with
// any trailing spaces before it. A path with such an element cannot name a
// plain file there, so it is never treated as local anywhere.
bool windowsDeviceName(std::string_view element);

}  // namespace ombrel
