// Worker threads through pthreads, so that a thread that cannot start is a result, not a throw.
#include "platform/worker_threads.h"

#include <pthread.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

void* RunWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

unsigned OnlineCores() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<unsigned>(cores) : 1;
}

void RunOnThreads(unsigned count, const std::function<void()>& work) {
  std::vector<pthread_t> started;
  started.reserve(count);
  void* argument = const_cast<std::function<void()>*>(&work);
  for (unsigned i = 1; i < count; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, RunWork, argument) != 0) break;
    started.push_back(thread);
  }
  work();
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
}

}  // namespace platform
