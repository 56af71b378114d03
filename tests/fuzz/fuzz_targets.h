// Entry functions of the fuzz targets: each takes any bytes, checks cheap invariants of the
// link, URL and command-line handling and aborts on a broken one. libFuzzer drives them in the
// fuzz build; the corpus replay test runs them over every corpus file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Aborts, naming the condition, when an invariant does not hold.
#define FUZZ_CHECK(condition)                                          \
  do {                                                                 \
    if (!(condition)) {                                                \
      std::fprintf(stderr, "fuzz invariant broken: %s\n", #condition); \
      std::abort();                                                    \
    }                                                                  \
  } while (false)

// ParseUrl on the bytes; SplitStringInto and PortFromHostPort on their wide conversion.
void FuzzParseUrl(const std::uint8_t* data, std::size_t size);

// ParseLaunchUrl and MaskLinkSecrets on the bytes' wide conversion.
void FuzzLaunchLink(const std::uint8_t* data, std::size_t size);

// ParseProtocolUrl on a fresh context (log and standard output silenced), then MaskLinkSecrets,
// on the bytes' wide conversion; an accepted launch must leave a plain runtime file name.
void FuzzLinkContext(const std::uint8_t* data, std::size_t size);

// The bytes cut at NUL into up to 32 arguments after "qorlauncher" (UTF-8, ill-formed bytes as
// U+FFFD), pre-scanned and parsed on a fresh context with standard input and output on
// /dev/null: the result is a value the parse returns, the rejoined text splits back into the
// arguments, and the header tokens are the value's bracketed items, masked idempotently.
void FuzzCommandLine(const std::uint8_t* data, std::size_t size);

// The first byte picks the HTTP status (of 200, 403, 404, 500, 302), -web and -autoregister;
// the rest is a launch reply, read and routed twice and by ReadJsonCodeMessage: the two results
// agree, each road has the members it needs, its text is escaped, and a reply without "code"
// leaves the message alone.
void FuzzLaunchReply(const std::uint8_t* data, std::size_t size);

// The bytes as a list reply: ReadJsonCodeMessage and the registration reader (a login it accepts
// holds two characters); for an array, FilterSessionList with each flag set on copies (kept items
// qualify, in order, a second filter removes nothing, the compact print reads back alike) and
// ParseSessionRow in every mode on every item (-1, 0 or 1; a read row names a node).
void FuzzListReply(const std::uint8_t* data, std::size_t size);

// A scratch manifest file loaded for each linux-* platform, as a runtime's and as a launcher's,
// twice: a failed load leaves nothing, a good one keeps only contained names, both loads agree,
// an unversioned manifest is trusted on its own MD5 only; MakeContainedRelativePath on the
// bytes' wide conversion accepts only contained paths, unchanged a second time.
void FuzzManifest(const std::uint8_t* data, std::size_t size);

// The bytes as a zip file: listed, and extracted into fresh folders with and without the
// keep-existing callback: a documented result, only files and folders, none beyond its declared
// size, nothing beside the destination touched, and on success the files as libarchive reads
// them. Inputs declaring over 8 MiB in all are skipped.
void FuzzZip(const std::uint8_t* data, std::size_t size);

// The first byte picks the header line and the root; the rest is a hive text: what a parse
// keeps writes and reads back alike, the written text is a fixed point, and a malformed line is
// reported by a line number of the input and a fixed reason.
void FuzzReg(const std::uint8_t* data, std::size_t size);

// Two bytes pick the label, debug verbose and the dump limit; the rest is dumped directly and
// into a memory stream: the dump reads back to the first bytes the limit allows, with every
// credential byte of a header dump "*" without debug verbose; then the library's callback.
void FuzzTrace(const std::uint8_t* data, std::size_t size);

// A flag byte and lines (URL, PAC address, static proxy, bypass list, libproxy's entries): the
// mapped list, discovery on a fake session (an answer within 1023 bytes), bypass patterns and
// the masked URL and answer (no password left for ParseUrl).
void FuzzProxyAnswer(const std::uint8_t* data, std::size_t size);

// The first byte picks VersionNumber::Parse (the text parses back alike), ReadFileVersion on a
// scratch file placed by the second byte (the version its first marker carries), or
// ListProcesses and ListFilesInUse on a /proc tree whose process folder the second byte names
// (the record is that process).
void FuzzSmallReaders(const std::uint8_t* data, std::size_t size);

// The bytes as a scratch text file: the narrow line reader gives every byte but the line ends
// and the mark, the wide one no more characters than bytes; as an INI store, enumerated and
// read, saved and read again alike (sections, keys, values with their quotes, encoding).
void FuzzTextIni(const std::uint8_t* data, std::size_t size);

// The bytes as a Local State (an edit writes an object with every member kept and qor12 false,
// and a second edit changes nothing) and as a mimeTypes.rdf the handler template is merged into
// (the file left alone or written as XML, a second merge changing nothing).
void FuzzBrowserFiles(const std::uint8_t* data, std::size_t size);
