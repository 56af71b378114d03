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
// the first "</signature>" written as "<signature/>"; "" when either tag is missing. Of wide
// text, or of bytes that stand for their characters (ASCII).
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

// Threads for hashing `count` files: the cores, up to a limit, once there are enough files.
unsigned CheckThreads(std::size_t count) {
  return count < kFilesPerThreadStart ? 1 : std::min(platform::OnlineCores(), kMaxCheckThreads);
}

// The line that ends a check whose lines about single files were capped.
void LogLeftOutFiles(const LogLineCap& cap) {
  if (cap.Skipped() == 0) return;
  Log(1, L"Lines about %llu more runtime files are not logged\n",
      static_cast<unsigned long long>(cap.Skipped()));
}

}  // namespace

bool RuntimeManifest::ValidateXml() {
  manifestPathWide = CWString(manifestPath);
  if (!version) {
    if (!CheckFileMd5(manifestPathWide, GetLauncherContext().expectedManifestHash)) {
      Log(10, L"Runtime zip package : %s :: hash is invalid!\n", EscapeControls(zipPackage));
      return false;
    }
    return true;
  }
  if (!signature) return false;

  std::string bytes;
  if (platform::ReadWholeFile(manifestPathWide, bytes, kManifestSizeLimit) != 0) return false;
  if (const size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
  const CWString signatureText = CWString(*signature);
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

unsigned RuntimeManifest::ZipDigestKinds() const {
  const bool signedZip = version && signature;
  return signedZip ? kDigestMd5 | kDigestSha256 : kDigestMd5;
}

bool RuntimeManifest::ValidateZip() const { return ValidateZip(nullptr); }

bool RuntimeManifest::ValidateZip(const FileDigests* known) const {
  const CWString zipPath = GetZipPath();
  const bool signedZip = version && signature;
  // Both digests come from one read of the zip, or from none when they are known.
  FileDigests digests;
  bool read = true;
  if (known != nullptr) {
    digests = *known;
  } else {
    FileHasher hasher;
    read = hasher.Hash(zipPath, ZipDigestKinds(), digests);
  }
  if (!ReportMd5Check(zipPath, fileHash, read ? DigestToHex(digests.md5.data()) : Md5Hex{})) {
    Log(10, L"Runtime zip package : %s :: hash is invalid!\n", EscapeControls(zipPackage));
    return false;
  }
  if (!signedZip) return true;
  const PkeyPtr key = LoadManifestPublicKey();
  // A zip that could not be read keeps the all-zero digest, which no signature matches.
  const Sha256Digest digest = read ? digests.sha256 : Sha256Digest{};
  if (!ReportFileSignature(zipPath, VerifyDigestSignature(key.get(), rsaFileHash, digest))) {
    Log(10, L"File %s :: signature does not match!\n", EscapeControls(zipPath));
    return false;
  }
  return true;
}

bool RuntimeManifest::ValidateFiles() const { return ValidateFiles(CheckThreads(files.size())); }

bool RuntimeManifest::ValidateFiles(unsigned threads) const {
  lastCheck_.clear();
  if (files.empty()) return false;
  // A versioned manifest is trusted only through its signature.
  if (version && !signature) return false;
  std::vector<EntryOutcome> outcomes(files.size());
  HashEntries(AllEntries(), outcomes, true, threads);
  // The log lines and the verdict of the sequential check, in manifest order.
  LogLineCap cap;
  bool passed = true;
  for (std::size_t i = 0; passed && i < files.size(); ++i) {
    passed = ReportFileEntry(files[i], outcomes[i], cap);
  }
  LogLeftOutFiles(cap);
  // Kept for the repair that follows a failure, which would otherwise hash them again.
  if (!passed) lastCheck_ = std::move(outcomes);
  return passed;
}

std::vector<std::size_t> RuntimeManifest::CheckEveryFile(
    const std::function<void(const ManifestFileEntry&)>& failed) const {
  std::vector<EntryOutcome> outcomes = std::move(lastCheck_);
  lastCheck_.clear();
  std::vector<std::size_t> unknown;
  if (outcomes.size() != files.size()) outcomes.assign(files.size(), EntryOutcome());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!outcomes[i].hashed) unknown.push_back(i);
  }
  std::vector<EntryOutcome> fresh(unknown.size());
  HashEntries(unknown, fresh, false, CheckThreads(unknown.size()));
  for (std::size_t k = 0; k < unknown.size(); ++k) outcomes[unknown[k]] = std::move(fresh[k]);
  std::vector<std::size_t> failures;
  LogLineCap cap;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (ReportFileEntry(files[i], outcomes[i], cap)) continue;
    failures.push_back(i);
    failed(files[i]);
  }
  LogLeftOutFiles(cap);
  return failures;
}

bool RuntimeManifest::ValidateFilesAt(std::span<const std::size_t> indices) const {
  lastCheck_.clear();
  if (files.empty()) return false;
  if (version && !signature) return false;
  std::vector<EntryOutcome> outcomes(indices.size());
  HashEntries(indices, outcomes, true, CheckThreads(indices.size()));
  LogLineCap cap;
  bool passed = true;
  for (std::size_t k = 0; passed && k < indices.size(); ++k) {
    passed = ReportFileEntry(files[indices[k]], outcomes[k], cap);
  }
  LogLeftOutFiles(cap);
  return passed;
}

std::vector<std::size_t> RuntimeManifest::AllEntries() const {
  std::vector<std::size_t> all(files.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

void RuntimeManifest::HashEntries(std::span<const std::size_t> indices,
                                  std::vector<EntryOutcome>& outcomes, bool stopAtFailure,
                                  unsigned threads) const {
  const bool md5 = !version;
  // Parsed before the workers start, which then share it read-only.
  const PkeyPtr key = md5 ? nullptr : LoadManifestPublicKey();
  // Entries are taken in order; with `stopAtFailure` none past the first known failure is
  // hashed, since the sequential check would have stopped there.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> firstFailure{indices.size()};
  platform::RunOnThreads(std::max(1u, threads), [&] {
    FileHasher hasher;
    for (;;) {
      const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= indices.size() || k > firstFailure.load(std::memory_order_relaxed)) return;
      const ManifestFileEntry& entry = files[indices[k]];
      const CWString path = FilePath(entry);
      EntryOutcome& outcome = outcomes[k];
      bool passed;
      if (md5) {
        outcome.md5 = FileMd5Hex(hasher, path);
        passed = outcome.md5Matched = Md5Matches(entry.FileHash(), outcome.md5);
      } else {
        outcome.signature =
            VerifyDigestSignature(key.get(), entry.RsaFileHash(), FileSha256(hasher, path));
        passed = outcome.signature.result == 1;
      }
      outcome.hashed = true;
      if (!passed && stopAtFailure) {
        std::size_t known = firstFailure.load(std::memory_order_relaxed);
        while (k < known && !firstFailure.compare_exchange_weak(known, k)) {
        }
      }
    }
  });
}

bool RuntimeManifest::ValidateFileEntry(const ManifestFileEntry& entry) const {
  FileHasher hasher;
  EntryOutcome outcome;
  const CWString path = FilePath(entry);
  if (!version) {
    outcome.md5 = FileMd5Hex(hasher, path);
    outcome.md5Matched = Md5Matches(entry.FileHash(), outcome.md5);
  } else {
    const PkeyPtr key = LoadManifestPublicKey();
    outcome.signature =
        VerifyDigestSignature(key.get(), entry.RsaFileHash(), FileSha256(hasher, path));
  }
  LogLineCap cap;
  return ReportFileEntry(entry, outcome, cap);
}

bool RuntimeManifest::ReportFileEntry(const ManifestFileEntry& entry, const EntryOutcome& outcome,
                                      LogLineCap& cap) const {
  // A file that passed logs nothing below level 10: its texts are then not built.
  const bool passed = version ? outcome.signature.result == 1 : outcome.md5Matched;
  if (passed && !LogWanted(10)) return true;
  if (!cap.Take()) return passed;
  const CWString path = FilePath(entry);
  if (!version) {
    if (!ReportMd5Check(path, entry.FileHash(), outcome.md5)) {
      Log(10, L"File %s :: hash is invalid!\n", EscapeControls(path));
      return false;
    }
  } else if (!ReportFileSignature(path, outcome.signature)) {
    Log(10, L"File %s :: signature does not match!\n", EscapeControls(path));
    return false;
  }
  return true;
}
