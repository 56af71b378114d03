// What a zip entry's decoder will ask to allocate, read from the entry's own data before it is
// decoded: the dictionary of an LZMA entry's properties, and of an XZ entry's first LZMA2 block.
// liblzma allocates the whole dictionary a stream names, whatever the data needs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The most a decoder may allocate for one entry, unless its declared size needs more.
inline constexpr std::uint64_t kDecoderMemoryMost = 256 * 1024 * 1024;

// Bytes of an entry's data that hold its dictionary size, for every method that names one.
inline constexpr std::size_t kDecoderHeadBytes = 12 + 1024;

inline constexpr std::uint16_t kMethodLzma = 14;
inline constexpr std::uint16_t kMethodXz = 95;

// The dictionary size that the first bytes of an entry's data (`head`, up to kDecoderHeadBytes)
// name for `method`; none for a method without one, or data too short or malformed to say (the
// decoder itself then refuses it).
std::optional<std::uint64_t> DecoderDictionary(std::uint16_t method,
                                               std::span<const unsigned char> head);
