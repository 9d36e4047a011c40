#pragma once
// Runs part of a test in a forked child as an ordinary user, for checks that
// depend on file permissions: the superuser reads and writes files whatever
// their mode, so when the tests run as root (as CI may) the child first drops
// to uid and gid 65534 (nobody) without supplementary groups; any other user
// stays who it is. Files the child makes are then that user's own, and every
// folder it works in must let that user in (mkdtemp makes folders 0700).

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

constexpr int kChildCannotDropPrivileges = 125;

// The exit status of `body()` (0 to 124) run in the child, which leaves with
// _exit so that neither LeakSanitizer nor the parent's exit handlers run in
// it; kChildCannotDropPrivileges; or -1 when the child could not start or did
// not exit. Where the parent has threads the body must start none.
template <typename F>
int RunAsOrdinaryUser(F&& body)
{
  const pid_t child = fork();
  if (child < 0)
    return -1;
  if (child == 0)
  {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(kChildCannotDropPrivileges);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}
