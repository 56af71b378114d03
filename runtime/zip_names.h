// The rules on zip entry names: how a stored name is decoded, which names stay inside the
// destination, which can be written there, and when a local header names the directory's entry.
#pragma once

#include <string>
#include <string_view>

// A stored name as UTF-8: flagged names as UTF-8 (ill-formed bytes as U+FFFD); others as UTF-8
// when they are well-formed UTF-8 with a byte past ASCII (jar and Info-ZIP write them unflagged,
// and unzip reads them so on any host), else as the zip format's code page 437. "\" becomes "/".
std::string DecodeZipName(std::string_view raw, bool utf8);

// Whether `bytes` are well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing past U+10FFFF. A name flagged UTF-8 must be: ill-formed bytes
// would be read as U+FFFD, and two raw names could become one path.
bool WellFormedUtf8(std::string_view bytes);

// The path of the decoded name `name` below the destination: "\" as "/", empty and "." segments
// dropped; false for an absolute name, a drive ("C:") or one with a ".." segment.
bool ContainedZipPath(std::string name, std::string& relative);

// Why the contained path `relative` cannot be written below `destination`, or "" when it can:
// the system's limits on a whole path and on one of its names, and the NUL no name may hold.
std::string ZipPathFault(const std::string& destination, const std::string& relative);

// Whether a local header's decoded name is the directory's: as decoded, a folder's final "/"
// aside (a name the directory lists without one has none in its local header either).
bool SameZipName(std::string_view local, std::string_view listed);
