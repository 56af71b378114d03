// Fuzz helper: one private temporary folder for the process, removed at exit, and whole files
// written into it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class ScratchFolder {
 public:
  // The process's folder, made on first use.
  static const std::filesystem::path& Path() {
    static const ScratchFolder folder;
    return folder.path_;
  }

  // Replaces the file `name` in the folder with `bytes`; its full path.
  static std::filesystem::path Write(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = Path() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qor-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  std::filesystem::path path_;
};
