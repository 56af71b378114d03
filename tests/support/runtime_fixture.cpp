// Runtimes for end-to-end tests, built with libarchive's writer and the test key.
#include "tests/support/runtime_fixture.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "runtime/archive_handles.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_signing.h"

namespace qortest {
namespace {

// This is libarchive's write callback. `target` is the std::string that BuildZip passes as client
// data, and returning the full size tells libarchive every byte was taken.
la_ssize_t AppendToString(struct archive*, void* target, const void* bytes, size_t size) {
  static_cast<std::string*>(target)->append(static_cast<const char*>(bytes), size);
  return static_cast<la_ssize_t>(size);
}

// A null `bytes` makes a folder entry of size 0; otherwise the entry is a regular file. The fixed
// mtime gives identical files identical zip bytes, and so the same digests and signatures on every
// build.
void AddEntry(struct archive* zip, const std::string& path, const std::string* bytes, int mode) {
  const ArchiveEntryPtr entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), path.c_str());
  archive_entry_set_filetype(entry.get(), bytes == nullptr ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(entry.get(), static_cast<mode_t>(mode));
  archive_entry_set_size(entry.get(),
                         bytes == nullptr ? 0 : static_cast<la_int64_t>(bytes->size()));
  archive_entry_set_mtime(entry.get(), 1700000000, 0);
  // Any libarchive failure throws, which ends the test that is building the runtime.
  if (archive_write_header(zip, entry.get()) != ARCHIVE_OK) throw std::runtime_error("zip header");
  // An empty file gets a header only.
  if (bytes != nullptr && !bytes->empty() &&
      archive_write_data(zip, bytes->data(), bytes->size()) < 0) {
    throw std::runtime_error("zip data");
  }
}

// Escapes &, " and <, which is enough for the double-quoted attribute values it is used in. Other
// characters, '>' included, pass through unchanged.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::vector<RuntimeFile> RuntimeSpec::DefaultFiles() {
  return {{"qorc", FakeQorcScript(), 0755}, {"lib/data.txt", "runtime data\n", 0644}};
}

RuntimeSpec LauncherPackageSpec(const std::string& version) {
  RuntimeSpec spec;
  spec.runtime = "qorlauncher-" + version + "-linux-all";
  spec.zipName = spec.runtime + ".zip";
  spec.format = ManifestFormat::SignedVersioned;
  spec.launchName = "qorlauncher64";
  spec.manifestInZip = true;
  // All three launcher names carry the same bytes, read from the QOR_FAKE_LAUNCHER path. An empty
  // or unreadable file throws.
  const std::string program = ReadFileBytes(QOR_FAKE_LAUNCHER);
  if (program.empty()) throw std::runtime_error("no fake launcher");
  spec.files = {{"qorlauncher64", program, 0755},
                {"qorlauncherl64", program, 0755},
                {"qorlauncherl", program, 0755}};
  return spec;
}

std::string BuildZip(const std::vector<RuntimeFile>& files) {
  std::string bytes;
  const ArchiveWritePtr zip(archive_write_new());
  archive_write_set_format_zip(zip.get());
  archive_write_zip_set_compression_deflate(zip.get());
  // With `&bytes` as client data, every write lands in `bytes` through AppendToString.
  archive_write_open(zip.get(), &bytes, nullptr, AppendToString, nullptr);
  std::set<std::string> folders;
  for (const RuntimeFile& file : files) {
    // Each slash ends a folder prefix: "lib/sub/a.txt" gives "lib/" and "lib/sub/". The set emits
    // each folder once, just before the first file inside it.
    for (size_t slash = file.path.find('/'); slash != std::string::npos;
         slash = file.path.find('/', slash + 1)) {
      const std::string folder = file.path.substr(0, slash + 1);
      if (folders.insert(folder).second) AddEntry(zip.get(), folder, nullptr, 0755);
    }
    AddEntry(zip.get(), file.path, &file.bytes, file.mode);
  }
  // Closing writes the zip's trailing records into `bytes`.
  archive_write_close(zip.get());
  return bytes;
}

BuiltRuntime BuildRuntime(const RuntimeSpec& spec) {
  BuiltRuntime built;
  // Unlisted files come first in the package, ahead of spec.files.
  std::vector<RuntimeFile> packaged = spec.unlisted;
  packaged.insert(packaged.end(), spec.files.begin(), spec.files.end());
  const auto package = [&spec](const std::vector<RuntimeFile>& files) {
    std::string zip = BuildZip(files);
    // Keeps only the bytes before the last end-record signature, which drops the record and
    // everything after it.
    if (spec.directoryCut) zip.resize(zip.rfind(std::string("PK\x05\x06", 4)));
    return zip;
  };
  built.zip = package(packaged);
  // Both versioned formats get the version attribute. Only SignedVersioned also gets the
  // <signature/> element and goes through SignManifest.
  const bool versioned = spec.format != ManifestFormat::Unversioned;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += versioned ? "<qormanifest version=\"12.5\">\n" : "<qormanifest>\n";
  xml += "  <platformpackagemap>\n";
  // Every platform string maps to the same single package, "client".
  for (const char* plat : {"linux-x64", "linux-ia32", "linux-arm64", "linux-all"}) {
    xml += std::string("    <plat platstring=\"") + plat + "\" package=\"client\"/>\n";
  }
  xml += "  </platformpackagemap>\n  <packagelist>\n";
  // The package digest and signature cover the zip as built above. This signature is made without
  // spec.key, while each file's signature below passes spec.key.
  xml += "    <package name=\"client\" zippackage=\"" + XmlEscape(spec.zipName) + "\" filehash=\"" +
         Md5Hex(built.zip) + "\" rsafilehash=\"" + SignBase64(built.zip) + "\">\n";
  xml += "      <launchinfo name=\"" + XmlEscape(spec.launchName) + "\"/>\n";
  int id = 0;
  // Only spec.files are listed, with ids counting from 1. Unlisted files get no entry.
  for (const RuntimeFile& file : spec.files) {
    const bool wrong = std::find(spec.misdescribed.begin(), spec.misdescribed.end(), file.path) !=
                       spec.misdescribed.end();
    // A misdescribed file is hashed and signed as its bytes plus "changed", so neither digest
    // matches what the package holds.
    const std::string described = wrong ? file.bytes + "changed" : file.bytes;
    xml += "      <file id=\"" + std::to_string(++id) + "\" file=\"" + XmlEscape(file.path) +
           "\" filehash=\"" + Md5Hex(described) + "\" rsafilehash=\"" +
           SignBase64(described, spec.key) + "\"/>\n";
  }
  xml += "    </package>\n  </packagelist>\n";
  if (spec.format == ManifestFormat::SignedVersioned) xml += "  <signature/>\n";
  xml += "</qormanifest>\n";
  built.manifest =
      spec.format == ManifestFormat::SignedVersioned ? SignManifest(xml, spec.key) : xml;
  // This digest covers the final manifest bytes, signed or not, matching what is served.
  built.manifestMd5 = Md5Hex(built.manifest);
  // The zip is rebuilt with the manifest added. The manifest's package digest still describes the
  // zip built without it.
  if (spec.manifestInZip) {
    packaged.push_back({spec.runtime + ".xml", built.manifest, 0644});
    built.zip = package(packaged);
  }
  return built;
}

std::string FakeQorcScript() {
  // The script writes its record to "$out.tmp.$$" and then moves it, so a reader sees either no
  // record or a whole one ending in "end". The fetch file is written before that move, and exec
  // keeps the recorded pid for the sleep.
  return R"SH(#!/bin/sh
# Fake client for tests: records how it was started, then may sleep.
out="${QORC_FAKE_RECORD:-}"
[ -n "$out" ] && {
  for a in "$@"; do printf 'arg=%s\0' "$a"; done
  printf 'pwd=%s\0' "$(pwd -P)"
  printf 'pid=%s\0' "$$"
  for v in QOR_PROXY QOR_PROXY_CRED LAUNCHER_PROXY QOR_PROXY_HEADERAUTH HTTP_PROXY \
           HTTP_PROXY_QORSAVED LD_LIBRARY_PATH PX_MODULE_PATH LD_PRELOAD; do
    eval "value=\${$v-}"
    printf 'var=%s\0' "$value"
  done
  printf 'end\0'
} > "$out.tmp.$$"
# With QORC_FAKE_FETCH: that URL through each proxy handed over, one "name=status" line each.
if [ -n "$out" ] && [ -n "${QORC_FAKE_FETCH:-}" ]; then
  for pair in "qor=${QOR_PROXY-}" "launcher=${LAUNCHER_PROXY-}"; do
    proxy=${pair#*=}
    [ -n "$proxy" ] && [ "$proxy" != "direct://" ] || continue
    printf '%s=%s\n' "${pair%%=*}" \
      "$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 -x "$proxy" "$QORC_FAKE_FETCH")"
  done > "$out.fetch"
fi
[ -n "$out" ] && mv "$out.tmp.$$" "$out"
if [ -n "${QORC_FAKE_SLEEP:-}" ]; then exec sleep "$QORC_FAKE_SLEEP"; fi
)SH";
}

// Items are NUL-terminated. Trailing bytes without a NUL are dropped and unknown keys are ignored.
// `present` is set only by the "end" item, so an empty or cut record reads as absent.
QorcRecord ParseQorcRecord(const std::string& bytes) {
  QorcRecord record;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) break;
    const std::string item = bytes.substr(start, end - start);
    start = end + 1;
    if (item == "end") {
      record.present = true;
    } else if (item.rfind("arg=", 0) == 0) {
      record.args.push_back(item.substr(4));
    } else if (item.rfind("pwd=", 0) == 0) {
      record.folder = item.substr(4);
    } else if (item.rfind("pid=", 0) == 0) {
      record.pid = item.substr(4);
    } else if (item.rfind("var=", 0) == 0) {
      record.variables.push_back(item.substr(4));
    }
  }
  return record;
}

}  // namespace qortest
