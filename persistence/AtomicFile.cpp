#include "persistence/AtomicFile.h"

#include "framework/os/WidePath.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<FileSyncFunction> gSync{nullptr};

int Sync(int fd)
{
  const FileSyncFunction sync = gSync.load();
  return sync ? sync(fd) : ::fsync(fd);
}

// The rename is only lasting once the folder that holds the name is on disk.
// A file system that cannot flush a folder (EINVAL) keeps nothing to flush.
bool SyncFolderOf(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool synced = Sync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return synced;
}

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

// The file a save must replace: a symbolic link is followed (also to a file
// that does not exist yet), so the link stays and its target gets the new
// contents, as writing through the link would. Empty on a loop of links.
std::string FollowLinks(std::string path)
{
  for (int hop = 0; hop < 40; ++hop)
  {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0)
      return {};
    std::string next(target, size_t(n));
    if (next.front() != '/')
    {
      const size_t slash = path.find_last_of('/');
      next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
    path = std::move(next);
  }
  return {};
}
} // namespace

bool WriteFileAtomically(const std::string& utf8Path, std::span<const uint8_t> bytes)
{
  const WidePath wide(utf8Path);
  if (!wide.IsValid() || utf8Path.back() == '/')
    return false;
  const std::string path = FollowLinks(wide.ToSystem());
  if (path.empty())
    return false;
  // An existing file keeps its permissions, and one the user may not write
  // is refused, as opening it for writing would be.
  struct stat existing{};
  const bool replacing = ::stat(path.c_str(), &existing) == 0;
  if (replacing && ::access(path.c_str(), W_OK) != 0)
    return false;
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

  // The contents reach the disk before the rename: otherwise a power cut
  // could leave the new name on an empty file, and the old file gone.
  bool ok = (!replacing || ::fchmod(fd, existing.st_mode & 0777) == 0) && WriteAll(fd, bytes) && Sync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok)
  {
    ::unlink(temp.c_str());
    return false;
  }
  return SyncFolderOf(path);
}

void SetFileSyncForTest(FileSyncFunction sync) noexcept
{
  gSync.store(sync);
}
