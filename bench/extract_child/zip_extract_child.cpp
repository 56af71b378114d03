// The extraction alone, run as a child process so that the same source built against an older
// runtime library can be compared with this one: opens the zip, writes every entry below the
// destination and writes the seconds that took to the result file.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "runtime/zip_reader.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ZIP DESTINATION RESULT\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<ZipReader> reader = ZipReader::Create();
  if (reader == nullptr || reader->OpenFile(argv[1]) != ZIP_OK ||
      reader->SaveAll(argv[2]) != ZIP_OK) {
    std::fprintf(stderr, "%s not extracted\n", argv[1]);
    return 1;
  }
  reader.reset();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ofstream(argv[3]) << seconds << '\n';
  return 0;
}
