// Whether the loaded manifest, its package zip and its files are the publisher's.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/input_file.h"
#include "platform/text.h"
#include "platform/worker_threads.h"
#include "runtime/crypto_support.h"
#include "runtime/runtime_manifest.h"
#include "runtime/signature_checks.h"

namespace {

// Hashing spreads over at most this many threads, and only over runtimes of this many files.
constexpr unsigned kMaxCheckThreads = 16;
constexpr std::size_t kFilesPerThreadStart = 32;

// The text the publisher signed: the manifest with everything from the first "<signature>" to
// the first "</signature>" written as "<signature/>"; "" when either tag is missing.
// Of wide text, or of bytes that stand for themselves.
template <typename Text>
Text SignedText(const Text& text) {
  using Char = typename Text::value_type;
  static constexpr Char kOpen[] = {'<', 's', 'i', 'g', 'n', 'a', 't', 'u', 'r', 'e', '>', 0};
  static constexpr Char kClose[] = {'<', '/', 's', 'i', 'g', 'n', 'a', 't', 'u', 'r', 'e', '>', 0};
  static constexpr Char kEmpty[] = {'<', 's', 'i', 'g', 'n', 'a', 't', 'u', 'r', 'e', '/', '>', 0};
  const size_t open = text.find(kOpen);
  const size_t close = text.find(kClose);
  if (open == Text::npos || close == Text::npos) return Text();
  Text signedText = text.substr(0, open);
  signedText.append(kEmpty);
  signedText.append(text, close + std::char_traits<Char>::length(kClose));
  return signedText;
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool RuntimeManifest::ValidateXml() {
  manifestPathWide = CWString(manifestPath);
  if (version == nullptr) {
    if (!CheckFileMd5(manifestPathWide, GetLauncherContext().expectedManifestHash)) {
      Log(10, L"Runtime zip package : %s :: hash is invalid!\n", EscapeControls(zipPackage));
      return false;
    }
    return true;
  }
  if (signatureElement == nullptr) return false;

  std::string bytes;
  if (platform::ReadWholeFile(manifestPathWide, bytes) != 0) return false;
  if (const size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
  const char* signature = signatureElement->GetText();
  const CWString signatureText =
      signature != nullptr ? CWString(std::string(signature)) : CWString();
  // ASCII bytes are their own UTF-8 form and are hashed as read; other text is decoded in one
  // piece (a character is never split where a read happened to end) and encoded again, so
  // malformed sequences are hashed as the replacement characters they decode to.
  const bool verified =
      IsAscii(bytes) ? VerifyBytesSignature(SignedText(bytes), signatureText)
                     : VerifyTextSignature(SignedText(platform::DecodeUtf8(bytes)), signatureText);
  if (!verified) {
    Log(10, L"File %s :: SHA256-RSA signature does not match!\n", EscapeControls(manifestPathWide));
    return false;
  }
  return true;
}

bool RuntimeManifest::ValidateZip() const {
  const CWString zipPath = GetZipPath();
  if (!CheckFileMd5(zipPath, fileHash)) {
    Log(10, L"Runtime zip package : %s :: hash is invalid!\n", EscapeControls(zipPackage));
    return false;
  }
  if (version == nullptr || signatureElement == nullptr) return true;
  if (!VerifyFileSignature(zipPath, rsaFileHash)) {
    Log(10, L"File %s :: signature does not match!\n", EscapeControls(zipPath));
    return false;
  }
  return true;
}

bool RuntimeManifest::ValidateFiles() const {
  const unsigned cores = std::min(platform::OnlineCores(), kMaxCheckThreads);
  return ValidateFiles(files.size() < kFilesPerThreadStart ? 1 : cores);
}

bool RuntimeManifest::ValidateFiles(unsigned threads) const {
  if (files.empty()) return false;
  // A versioned manifest is trusted only through its signature.
  if (version != nullptr && signatureElement == nullptr) return false;
  const bool md5 = version == nullptr;
  // Parsed before the workers start, which then share it read-only.
  const PkeyPtr key = md5 ? nullptr : LoadManifestPublicKey();
  std::vector<EntryOutcome> outcomes(files.size());
  // Entries are taken in order; none past the first known failure is hashed, since the
  // sequential check would have stopped there.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> firstFailure{files.size()};
  platform::RunOnThreads(std::max(1u, threads), [&] {
    FileHasher hasher;
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= files.size() || i > firstFailure.load(std::memory_order_relaxed)) return;
      const ManifestFileEntry& entry = files[i];
      EntryOutcome& outcome = outcomes[i];
      bool passed;
      if (md5) {
        outcome.md5 = FileMd5Hex(hasher, entry.path);
        passed = Md5Matches(entry.fileHash, outcome.md5);
      } else {
        outcome.signature =
            VerifyDigestSignature(key.get(), entry.rsaFileHash, FileSha256(hasher, entry.path));
        passed = outcome.signature.result == 1;
      }
      if (!passed) {
        std::size_t known = firstFailure.load(std::memory_order_relaxed);
        while (i < known && !firstFailure.compare_exchange_weak(known, i)) {
        }
      }
    }
  });
  // The log lines and the verdict of the sequential check, in manifest order.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!ReportFileEntry(files[i], outcomes[i])) return false;
  }
  return true;
}

bool RuntimeManifest::ValidateFileEntry(const ManifestFileEntry& entry) const {
  FileHasher hasher;
  EntryOutcome outcome;
  if (version == nullptr) {
    outcome.md5 = FileMd5Hex(hasher, entry.path);
  } else {
    const PkeyPtr key = LoadManifestPublicKey();
    outcome.signature =
        VerifyDigestSignature(key.get(), entry.rsaFileHash, FileSha256(hasher, entry.path));
  }
  return ReportFileEntry(entry, outcome);
}

bool RuntimeManifest::ReportFileEntry(const ManifestFileEntry& entry,
                                      const EntryOutcome& outcome) const {
  if (version == nullptr) {
    if (!ReportMd5Check(entry.path, entry.fileHash, outcome.md5)) {
      Log(10, L"File %s :: hash is invalid!\n", EscapeControls(entry.path));
      return false;
    }
  } else if (!ReportFileSignature(entry.path, outcome.signature)) {
    Log(10, L"File %s :: signature does not match!\n", EscapeControls(entry.path));
    return false;
  }
  return true;
}
