// Reading what tests/support/process_probe.cpp recorded about how it was started.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sandbox.h"

namespace qortest {

// The probe's record: each argument, and the last value of every other key.
struct ProbeRecord {
  std::vector<std::string> args;
  std::string cwd;
  std::string pid;
  std::string sid;
  std::string fds;  // "<fd>:<target>;" for each open descriptor
  std::string var;
};

inline ProbeRecord ParseProbeRecord(const std::string& bytes) {
  ProbeRecord record;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string item = bytes.substr(start, end - start);
    const size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    if (key == "arg") record.args.push_back(value);
    if (key == "cwd") record.cwd = value;
    if (key == "pid") record.pid = value;
    if (key == "sid") record.sid = value;
    if (key == "fds") record.fds = value;
    if (key == "var") record.var = value;
    start = end + 1;
  }
  return record;
}

// Waits up to ten seconds for a file written by a child, then reads it ("" when it never came).
inline std::string AwaitFile(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    const std::string bytes = ReadFileBytes(path);
    if (!bytes.empty()) return bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::string();
}

}  // namespace qortest
