// Pseudo-terminals and child processes. The benchmark holds the master side
// of each pseudo-terminal, as a caller's modem would; the program under test
// is told the slave's path and opens it itself.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class Pty {
 public:
  // A fresh pair; the master is non-blocking. `cols` x `rows` is the
  // window size the slave reports.
  Pty(int cols = 80, int rows = 25);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int Master() const { return master_; }
  const std::string& SlavePath() const { return slave_; }
  // The benchmark keeps a descriptor of the slave open itself, so that the
  // master never reports a hang-up merely because the program under test
  // has not opened (or is re-opening) its side: reads then simply wait.
  // Closes the master: the slave side sees a hang-up.
  void HangUp();

 private:
  int master_ = -1;
  int heldSlave_ = -1;
  std::string slave_;
};

struct SpawnOptions {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;  // added to (or replacing) ours
  std::vector<std::string> unsetEnv;
  std::string cwd;
  std::string outputPath;  // stdout and stderr; /dev/null when empty
  int stdinFd = -1;        // -1: /dev/null
  int stdoutFd = -1;       // -1: outputPath
  bool newSession = true;  // setsid(): no controlling terminal
};

// Starts a child and returns its pid; throws Failure when exec fails.
pid_t Spawn(const SpawnOptions& options);

}  // namespace bench
