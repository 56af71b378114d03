// The problem reporter and the reports that came before it.
#include "platform/problem_reports.h"

#include <utility>
#include <vector>

namespace platform {
namespace {

// Once this many reports are waiting, later ones are dropped until a reporter is set.
constexpr size_t kMaxKept = 16;

// The reporter and the queue are function-local statics, so they are built on first use, even by
// reports made during static initialisation.
std::function<void(const std::wstring&)>& Reporter() {
  static std::function<void(const std::wstring&)> reporter;
  return reporter;
}

std::vector<std::wstring>& Kept() {
  static std::vector<std::wstring> kept;
  return kept;
}

}  // namespace

void ReportProblem(const std::wstring& report) {
  if (Reporter()) {
    Reporter()(report);
  } else if (Kept().size() < kMaxKept) {
    Kept().push_back(report);
  }
}

void SetProblemReporter(std::function<void(const std::wstring&)> reporter) {
  Reporter() = std::move(reporter);
  // An empty reporter leaves the queue in place, and later reports keep queuing.
  if (!Reporter()) return;
  // The queue is swapped out before the replay, so it ends empty and the replay does not iterate
  // the vector that ReportProblem pushes to.
  std::vector<std::wstring> kept;
  kept.swap(Kept());
  for (const std::wstring& report : kept) Reporter()(report);
}

}  // namespace platform
