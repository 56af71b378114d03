// The libFuzzer entry of one fuzz target; QOR_FUZZ_ENTRY names its entry function.
#include <clocale>

#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QOR_FUZZ_ENTRY(data, size);
  return 0;
}
