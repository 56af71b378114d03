// End-to-end test support: a throw-away user environment and a way to run the built launcher
// in it with exact bytes in and out.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qortest {

// A fresh temporary folder with home/, config/ (XDG_CONFIG_HOME), data/ (XDG_DATA_HOME),
// tmp/ (TMPDIR), registry/ (QOR_TEST_REGISTRY_DIR) and work/ (working folder); removed with
// everything in it at destruction.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Every file and folder below the root, as paths relative to it, sorted.
  std::vector<std::string> ListAll() const;

  // Registers `text` (8 bytes or more) as a secret: every run without -dv or the debug-verbose
  // marker fails the test when its output, or a sandbox file it created or changed, holds it
  // in any spelling the sweep knows (UTF-8 or UTF-16LE, as given or percent-encoded, or in a
  // trace dump's hex or text column).
  std::string Secret(const std::string& text);
  // Exempts a file, or a folder's files, meant to receive secrets (a fake's record).
  void AllowSecretsIn(const std::string& path);
  // The sweep's own test: sweep debug-verbose runs too.
  bool sweepDebugVerbose = false;
  std::vector<std::string> secrets;
  std::vector<std::string> secretsAllowedIn;

  std::string root;
  std::string home;
  std::string config;
  std::string data;
  std::string tmp;
  std::string registry;
  std::string work;
};

enum class Edition { Main64, Compat32 };

struct RunResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  int signal = 0;     // the signal that ended it, 0 when none
  bool timedOut = false;
  std::string out;
  std::string err;
  // Terminal runs: what the terminal showed, the prompts written to it and the echo of the typed
  // bytes in order.
  std::string terminal;
  bool echoOn = false;  // terminal runs: whether echo was on once the program had ended
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// What the child's standard input is: a pipe that gives `stdinText` and then ends, or a
// pseudo-terminal (without echo) that gives `stdinText` and stays open until the child ends.
// Every run starts a session of its own: a pipe run has no controlling terminal, a terminal
// run has that pseudo-terminal as its controlling terminal (/dev/tty), as a user's shell gives.
enum class Input { Pipe, Terminal };

// One step of a dialogue at a terminal: wait until the terminal shows `waitFor` (after the text
// the previous step waited for) and, with `waitEchoOff`, until echo is off; then type `type` and
// send `signal` (when not 0). Waiting is bounded only by the run's 30 s limit.
struct TerminalStep {
  std::string waitFor;
  bool waitEchoOff = false;
  std::string type;
  int signal = 0;
};

// What a terminal run's terminal showed, without the CR the terminal puts before each line feed.
std::string TerminalLines(const RunResult& result);

// Path of the built launcher executable of `edition`.
std::string LauncherPath(Edition edition);

// Runs the launcher in the sandbox: no shell, arguments as given bytes, an environment built
// from scratch (sandbox variables, PATH=/usr/bin:/bin, sanitizer options, then `extraEnv`),
// `stdinText` on standard input. Killed and reported as timed out after 30 seconds.
RunResult RunLauncher(const Sandbox& sandbox, Edition edition, const std::vector<std::string>& args,
                      const EnvList& extraEnv = {}, const std::string& stdinText = "",
                      Input input = Input::Pipe);

// Runs any program the same way (for copies of the launcher under other names).
RunResult RunProgram(const Sandbox& sandbox, const std::string& program,
                     const std::vector<std::string>& args, const EnvList& extraEnv = {},
                     const std::string& stdinText = "", Input input = Input::Pipe);

// Runs `program` as RunProgram does (no input) behind the command `tool` (its program and its
// options, such as a memory checker's), killed after `limitSeconds`.
RunResult RunProgramUnder(const Sandbox& sandbox, const std::vector<std::string>& tool,
                          const std::string& program, const std::vector<std::string>& args,
                          const EnvList& extraEnv, int limitSeconds);

// Runs `program` as RunProgram does (no input) and kills it with SIGKILL once `until` holds.
RunResult RunProgramUntil(const Sandbox& sandbox, const std::string& program,
                          const std::vector<std::string>& args, const std::function<bool()>& until,
                          const EnvList& extraEnv = {});

// Runs the launcher as RunLauncher does with a pseudo-terminal on standard input, echo on at
// first, going through `steps` in order while the launcher runs.
RunResult RunLauncherDialogue(const Sandbox& sandbox, Edition edition,
                              const std::vector<std::string>& args,
                              const std::vector<TerminalStep>& steps, const EnvList& extraEnv = {});

// Runs any program the same way.
RunResult RunProgramDialogue(const Sandbox& sandbox, const std::string& program,
                             const std::vector<std::string>& args,
                             const std::vector<TerminalStep>& steps, const EnvList& extraEnv = {});

// The whole content of a file, or "" when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Replaces the sandbox's machine hive by the launcher key holding `values` (lines such as
// "\"Name\"=dword:00000001\n", further keys may follow).
void WriteLauncherSettings(const Sandbox& sandbox, const std::string& values);

}  // namespace qortest
