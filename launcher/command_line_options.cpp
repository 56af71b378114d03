// Option look-ups shared by the command-line pre-scan and the full parse.
#include "launcher/command_line_options.h"

#include <algorithm>

#include "platform/text.h"

std::vector<std::string> ArgsToUtf8(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  // Starts at 1, skipping the program's own name.
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(argv[i] == nullptr ? std::string() : platform::EncodeUtf8(argv[i]));
  }
  return arguments;
}

bool HasOption(const std::vector<std::string>& arguments, std::string_view option) {
  // Whole-argument equality only, so "-urlx" does not match "-url".
  return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

std::string GetOptionValue(const std::vector<std::string>& arguments, std::string_view option) {
  const auto found = std::find(arguments.begin(), arguments.end(), option);
  // An option given as the last argument has no value and gives "".
  if (found == arguments.end() || found + 1 == arguments.end()) return std::string();
  return *(found + 1);
}
