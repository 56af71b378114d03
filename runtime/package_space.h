// Room for a package on its destination's file system, checked before anything is unpacked.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/wide_string.h"

// Bytes that must stay free on the destination's file system once a package is unpacked.
inline constexpr std::uint64_t kPackageSpareBytes = 64ull * 1024 * 1024;

class ZipReader;

// The sum of the declared sizes of the files of the zip `reader` holds open, from its directory
// without unpacking any data; a file that declares none (a zip without a directory) counts the
// bytes it decodes to, up to the reader's bound for such zips: 0, or ZIP_FORMAT_ERROR when the
// zip cannot be listed (the reader's FailureCause says why).
int SumDeclaredSizes(ZipReader& reader, std::uint64_t& total);
// The same for the zip at `zipPath`, on a reader of its own.
int SumDeclaredSizes(const std::string& zipPath, std::uint64_t& total);

// 0 when unpacking the zip `reader` holds open (at `zipPath`) would leave kPackageSpareBytes
// free where `destination` lies (or when that free space cannot be learnt); else
// ZIP_WRITE_ERROR with `cause` naming the whole need and the bytes free (one line) and the last
// error set to 112, or the listing's code with its cause.
int CheckRoomForPackage(ZipReader& reader, const CWString& zipPath, const CWString& destination,
                        CWString& cause);
