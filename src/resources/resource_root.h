// The resource root: the folder below which a document's local images are
// served and its relative links may lead. This unit owns the lexical rules
// behind it (the local-path test and containment, on the path cleaning of
// common/paths.h) and the asset base URL under which the page resolves a
// document's image references. Everything here is lexical: nothing touches
// the file system.
#pragma once

#include <string>
#include <string_view>

namespace ombrel {

// The origin under which the web view delivers requests to the asset scheme.
inline constexpr std::string_view kAssetOrigin = "localasset://localhost";

// Whether `path` stays below the folder it is taken relative to: non-empty,
// not absolute, without a colon or a NUL byte, without an element that is
// a Windows device name (such as NUL, CON, COM1, LPT1, alone or followed by
// an extension), and not climbing out with "..".
bool localPath(std::string_view path);

// Whether `target` is `root` itself or lies below it, compared lexically.
bool insideRoot(const std::string& root, const std::string& target);

// `segment` percent-encoded for a URL path: ASCII letters, digits and
// "-_.~$&+:=@" stay, every other byte becomes "%" and two upper-case hex digits.
std::string escapePathSegment(std::string_view segment);

// The asset base of a document: the asset origin, "/", the token, "/", then
// each element of the relative path from `root` to the document's folder,
// encoded, with a "/" after each. A document directly in the root (or, out
// of contract, one outside it) gets the base that ends after the token.
std::string assetBase(const std::string& root, const std::string& documentPath, const std::string& token);

}  // namespace ombrel
