#include "persistence/AtomicFile.h"

#include "framework/os/WidePath.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace
{
bool WriteAll(int fd, std::span<const uint8_t> bytes)
{
  size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += size_t(n);
  }
  return true;
}

// A name beside the target that no other writer of this or another process
// picks at the same time; O_EXCL guards against the rest.
std::string TemporaryName(const std::string& path, unsigned attempt)
{
  static std::atomic<unsigned> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-"
         + std::to_string((static_cast<unsigned long long>(ticks) + attempt) % 1000000);
}
} // namespace

bool WriteFileAtomically(const std::string& utf8Path, std::span<const uint8_t> bytes)
{
  const WidePath wide(utf8Path);
  if (!wide.IsValid() || utf8Path.back() == '/')
    return false;
  const std::string path = wide.ToSystem();
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt)
  {
    temp = TemporaryName(path, attempt);
    // 0666 before the user's umask: the permissions any new file gets.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;

  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok)
    ::unlink(temp.c_str());
  return ok;
}
