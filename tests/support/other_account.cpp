#include "support/other_account.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace gazette::testing {

bool BecomeOtherAccount() {
  return setgroups(0, nullptr) == 0 && setgid(kOtherGroup) == 0 && setuid(kOtherUser) == 0;
}

bool AsOtherAccount(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!BecomeOtherAccount()) _exit(99);
    try {
      body();
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string WhyOtherAccountCannot(const std::string& path, int mode) {
  if (geteuid() != 0) return "needs root to act as the account nobody (uid 65534)";
  // Asked of the account itself: access(2) in a child that has become it
  // follows every folder on the way, as the kernel will for the real run.
  const pid_t pid = fork();
  if (pid == 0) {
    if (!BecomeOtherAccount()) _exit(2);
    _exit(access(path.c_str(), mode) == 0 ? 0 : 1);
  }
  if (pid < 0) return "cannot fork to ask the account nobody";
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return "cannot become the account nobody (uid 65534)";
  if (WEXITSTATUS(status) == 1) {
    return "the account nobody cannot reach " + path +
           ": a folder on the way is closed to it (is TMPDIR under a private folder?)";
  }
  return {};
}

}  // namespace gazette::testing
