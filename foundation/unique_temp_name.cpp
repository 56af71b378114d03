// Unique names for moved-aside files, letters from a generator seeded once.
#include "foundation/unique_temp_name.h"

#include <mutex>
#include <random>

#include "platform/files.h"

namespace {

// Limits the search; once it is used up the last candidate is taken even though that name exists.
constexpr int kMaxTries = 100000;

unsigned NextRandom() {
  // The function-local statics are set up once, with the generator seeded a single time; the mutex
  // serialises callers, since mt19937 keeps state.
  static std::mutex guard;
  static std::mt19937 generator{std::random_device{}()};
  const std::lock_guard<std::mutex> lock(guard);
  return static_cast<unsigned>(generator());
}

}  // namespace

void MakeUniqueTempName(const APath& folder, CWString& name) {
  MakeUniqueTempName(folder, name, NextRandom);
}

void MakeUniqueTempName(const APath& folder, CWString& name, const TempLetterSource& next) {
  if (name.empty()) name = L".tmp";
  const CWString directory = folder.GetDirectory();
  CWString candidate;
  for (int tries = 0; tries < kMaxTries; ++tries) {
    candidate = directory;
    candidate.push_back(L'_');
    for (int letter = 0; letter < 3; ++letter) {
      // A draw of 27 gives 'B', because 27 % 26 = 1.
      candidate.push_back(static_cast<wchar_t>(L'A' + next() % 26));
    }
    candidate.append(L".").append(name);
    // A name counts as free only when KindOf finds no entry of any kind.
    if (platform::KindOf(candidate) == platform::EntryKind::None) break;
  }
  name = candidate;
}
