#pragma once
// Addresses of local files for the URL opener. Any thread.

#include <string>

// A file URI for a UTF-8 path on this platform: "file://" followed by the
// absolute path with '/' separators (a '\' counts as one), every byte other
// than an unreserved character or '/' percent-encoded, so the address has
// exactly three slashes before the path's first folder. Empty for an empty
// path.
std::string MakeFileURI(const std::string& path);
