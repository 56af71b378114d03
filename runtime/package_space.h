// Room for a package on its destination's file system, checked before anything is unpacked.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/wide_string.h"

// Bytes that must stay free on the destination's file system once a package is unpacked.
inline constexpr std::uint64_t kPackageSpareBytes = 64ull * 1024 * 1024;

// The sum of the declared sizes of the zip's files, read from its headers without unpacking any
// data; a file that declares none (a zip without a directory) counts the bytes it decodes to,
// and the sum stops once it passes `stopAbove`: 0, or ZIP_FORMAT_ERROR when the zip cannot be
// listed (with `cause`, when given, saying why).
int SumDeclaredSizes(const std::string& zipPath, std::uint64_t& total,
                     std::uint64_t stopAbove = UINT64_MAX, std::string* cause = nullptr);

// 0 when unpacking the zip at `zipPath` would leave kPackageSpareBytes free where `destination`
// lies (or when that free space cannot be learnt); else ZIP_WRITE_ERROR with `cause` naming the
// bytes needed and free (one line) and the last error set to 112, or the listing's code with
// its cause.
int CheckRoomForPackage(const CWString& zipPath, const CWString& destination, CWString& cause);
