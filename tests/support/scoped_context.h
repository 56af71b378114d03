// Test helper: a fresh launcher context that GetLauncherContext() returns for one scope; the
// one it returned before comes back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "context/launcher_context.h"

namespace qortest {

class ScopedLauncherContext {
 public:
  ScopedLauncherContext() { Install(); }
  ~ScopedLauncherContext() {
#if defined(QOR_TEST_HOOKS)
    SwapLauncherContext(previous_);
#endif
  }
  ScopedLauncherContext(const ScopedLauncherContext&) = delete;
  ScopedLauncherContext& operator=(const ScopedLauncherContext&) = delete;

  LauncherContext& Get() { return context_; }

 private:
  void Install() {
#if defined(QOR_TEST_HOOKS)
    previous_ = SwapLauncherContext(&context_);
#else
    // Without the hook the code under test would not see this context.
    GTEST_SKIP() << "needs QOR_TEST_HOOKS";
#endif
  }

  LauncherContext context_;
  LauncherContext* previous_ = nullptr;
};

}  // namespace qortest
