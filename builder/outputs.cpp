/*
 * Collects packed data in a spool, copies it into outputs under temporary names, then renames
 * those into place with a way back. A spool takes Append calls, then needs Flush before Read or
 * CopyFrom, which see only what has reached its descriptor. An output goes through Create, then
 * Write or CopyFrom, which append at the descriptor's position, then Commit. Failed system calls
 * on the spool and outputs surface as ProjectError, and the destructors then close descriptors and
 * remove what was not committed.
 */
#include "builder/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sw {
namespace {

std::string Why(int error) { return std::strerror(error); }

// Writes all of `bytes`; false with errno set when the file takes fewer.
bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write that takes nothing sets no errno, so one is supplied for the caller's message.
      if (w == 0) errno = ENOSPC;
      return false;
    }
    bytes += w;
    n -= size_t(w);
  }
  return true;
}

// `path` with `suffix` appended to its name.
fs::path Beside(const fs::path& path, const std::string& suffix) {
  fs::path p = path;
  p += suffix;
  return p;
}

}  // namespace

// ---- DataSpool ------------------------------------------------------------------------

constexpr size_t kSpoolBuffer = size_t(1) << 20;

DataSpool::DataSpool(const fs::path& folder, const SourceLoc& at) : at_(at) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These are the errors open gives where O_TMPFILE is not supported; others, such as a missing
  // folder, go straight to Fail.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, gone from the folder at once.
    for (int n = 0; fd_ < 0 && n < 100; ++n) {
      fs::path name =
          dir / (".setwright-data-" + std::to_string(::getpid()) + "-" + std::to_string(n));
      fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      // The open descriptor keeps the file's contents alive after its name is removed. Only a name
      // already taken leads to another try.
      if (fd_ >= 0)
        ::unlink(name.c_str());
      else if (errno != EEXIST)
        break;
    }
  }
  if (fd_ < 0)
    Fail("cannot make a work file for the packed data in the output folder " + dir.string(), errno);
  buffer_.reserve(kSpoolBuffer);
}

DataSpool::~DataSpool() {
  if (fd_ >= 0) ::close(fd_);
}

// Size counts bytes still in the buffer, so it serves as the offset of the next piece. The buffer
// is flushed before a large piece is written directly, which keeps the bytes in order: with 10
// bytes waiting and 2 MiB arriving, the 10 go out first.
void DataSpool::Append(std::span<const uint8_t> bytes) {
  size_ += bytes.size();
  if (buffer_.size() + bytes.size() > kSpoolBuffer) Flush();
  if (bytes.size() >= kSpoolBuffer) {
    if (!WriteAll(fd_, bytes.data(), bytes.size()))
      Fail("cannot write the packed data beside the output", errno);
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void DataSpool::Flush() {
  if (!WriteAll(fd_, buffer_.data(), buffer_.size()))
    Fail("cannot write the packed data beside the output", errno);
  buffer_.clear();
}

void DataSpool::Read(uint64_t offset, uint64_t length,
                     const std::function<void(std::span<const uint8_t>)>& take) const {
  std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(length, kSpoolBuffer)));
  while (length) {
    // pread leaves the descriptor's own position alone, so reading does not disturb where a later
    // Append writes.
    ssize_t n = ::pread(fd_, buffer.data(), size_t(std::min<uint64_t>(length, buffer.size())),
                        off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    // End of file before `length` bytes is an error too, reported as EIO because errno is not set
    // then.
    if (n <= 0) Fail("cannot read back the packed data", n < 0 ? errno : EIO);
    take(std::span(buffer.data(), size_t(n)));
    offset += uint64_t(n);
    length -= uint64_t(n);
  }
}

void DataSpool::Fail(const std::string& what, int error) const {
  throw ProjectError(at_, what + ": " + Why(error));
}

// ---- InputFiles -----------------------------------------------------------------------

void InputFiles::Add(const fs::path& path, const std::string& what) {
  // stat follows links, so the identity kept is that of the file behind them. A path that cannot
  // be examined is left out.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) files_.push_back({st.st_dev, st.st_ino, what});
}

std::string InputFiles::Find(const fs::path& path) const {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "";
  for (const Identity& f : files_)
    if (f.device == st.st_dev && f.inode == st.st_ino) return f.what;
  return "";
}

// ---- OutputFiles ----------------------------------------------------------------------

std::string NoFileAt(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a pipe (FIFO)";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a device";
}

// Commit clears the temporary name of each file it has placed, so only unplaced ones are deleted
// here. Folders go innermost first, after the files in them, and rmdir leaves one that is not
// empty.
OutputFiles::~OutputFiles() {
  for (File& f : files_) {
    if (f.fd >= 0) ::close(f.fd);
    if (!f.temporary.empty()) ::unlink(f.temporary.c_str());
  }
  if (!committed_)
    for (auto d = made_.rbegin(); d != made_.rend(); ++d) ::rmdir(d->c_str());
}

void OutputFiles::Fail(const File& f, const std::string& what, int error) const {
  throw ProjectError(at_, what + " " + f.temporary.string() + ": " + Why(error));
}

void OutputFiles::MakeFolder(const fs::path& dir) {
  std::vector<fs::path> missing;
  std::error_code ec;
  // Collects from the inside out: for out/a/b where only out exists, it gathers out/a/b and out/a,
  // and the loop below makes them in reverse. The root is its own parent, hence the break.
  for (fs::path d = dir; !d.empty() && !fs::exists(d, ec); d = d.parent_path()) {
    missing.push_back(d);
    if (d == d.parent_path()) break;
  }
  for (auto d = missing.rbegin(); d != missing.rend(); ++d) {
    if (!fs::create_directory(*d, ec) && ec)
      throw ProjectError(at_, "cannot make the output folder " + d->string() + ": " + ec.message());
    made_.push_back(*d);
  }
}

size_t OutputFiles::Create(const fs::path& final) {
  File f;
  f.final = final;
  const std::string stem = ".part" + std::to_string(::getpid());
  for (int n = 0; n < 1000; ++n) {
    // With process id 4321, setup.exe is tried as setup.exe.part4321, then setup.exe.part4321-1.
    // Being in the same folder lets Commit rename it without crossing file systems.
    f.temporary = Beside(final, n ? stem + "-" + std::to_string(n) : stem);
    // O_EXCL: whatever already has this name, a link included, is left alone.
    f.fd = ::open(f.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (f.fd >= 0 || errno != EEXIST) break;
  }
  if (f.fd < 0) {
    int error = errno;
    throw ProjectError(at_, "cannot create " + f.temporary.string() + ": " + Why(error));
  }
  files_.push_back(f);
  return files_.size() - 1;
}

void OutputFiles::Write(size_t file, std::span<const uint8_t> bytes) {
  const File& f = files_[file];
  if (!WriteAll(f.fd, bytes.data(), bytes.size())) Fail(f, "cannot write (disk full?)", errno);
}

void OutputFiles::CopyFrom(size_t file, const DataSpool& spool, uint64_t offset, uint64_t length) {
  const File& f = files_[file];
  loff_t from = loff_t(offset);
  // In the kernel where it can (no copy through this process; on some file systems no
  // copy at all), else through a buffer.
  while (length) {
    // The call advances `from` but not the spool's position, while the output's position moves on
    // as with a write.
    ssize_t n = ::copy_file_range(spool.Descriptor(), &from, f.fd, nullptr,
                                  size_t(std::min<uint64_t>(length, 1u << 30)), 0);
    if (n < 0 && errno == EINTR) continue;
    // An error here is not final: the buffered copy resumes at `from` with what is left, and
    // reports the failure if it persists. With nothing left, Read does nothing.
    if (n <= 0) break;
    length -= uint64_t(n);
  }
  spool.Read(uint64_t(from), length, [&](std::span<const uint8_t> bytes) {
    if (!WriteAll(f.fd, bytes.data(), bytes.size())) Fail(f, "cannot write (disk full?)", errno);
  });
}

// Runs in three stages: close every file, place each one while keeping the earlier file, then drop
// the backups once all are in place.
void OutputFiles::Commit() {
  for (File& f : files_) {
    int fd = f.fd;
    // Cleared before the close so that the destructor does not close it again if this throws. A
    // close can still report a delayed write error, so it comes before any rename.
    f.fd = -1;
    if (::close(fd) != 0) Fail(f, "cannot write (disk full?)", errno);
  }
  // A file that stands at a final name is kept under a second name until every rename
  // has succeeded: a hard link, so that the final name never goes missing, or where the
  // file system has none (a FAT disk) the file itself moved aside.
  struct Placed {
    const File* file;
    fs::path backup;     // empty: no file stood there
    bool moved = false;  // the earlier file was renamed to `backup`, not linked
  };
  auto keep_aside = [](const fs::path& final, Placed* p) {
    const std::string stem = ".old" + std::to_string(::getpid());
    for (int n = 0; n < 1000; ++n) {
      p->backup = Beside(final, n ? stem + "-" + std::to_string(n) : stem);
      if (::link(final.c_str(), p->backup.c_str()) == 0) return 0;
      // This backup name is taken, so the next one is tried; any other link error leads to the
      // rename.
      if (errno == EEXIST) continue;
      if (::rename(final.c_str(), p->backup.c_str()) == 0) {
        p->moved = true;
        return 0;
      }
      break;
    }
    int error = errno;
    p->backup.clear();
    return error;
  };
  std::vector<Placed> placed;
  for (File& f : files_) {
    Placed p{&f, {}, false};
    int error = 0;
    // Something other than a file at the final name (a folder, a pipe, a device put
    // there since the build began) is never replaced.
    const std::string odd = NoFileAt(f.final);
    struct stat st;
    if (odd.empty() && ::lstat(f.final.c_str(), &st) == 0) error = keep_aside(f.final, &p);
    if (odd.empty() && !error && ::rename(f.temporary.c_str(), f.final.c_str()) != 0) error = errno;
    if (error || !odd.empty()) {
      // The failing file is undone first. A linked backup is just deleted, since the final name
      // still holds the earlier file, and renaming one link onto another of the same file does
      // nothing.
      if (p.moved)
        ::rename(p.backup.c_str(), f.final.c_str());
      else if (!p.backup.empty())
        ::unlink(p.backup.c_str());
      for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        // Files already placed are undone last to first: an output with no predecessor is deleted,
        // another is overwritten by its backup.
        if (it->backup.empty())
          ::unlink(it->file->final.c_str());
        else
          ::rename(it->backup.c_str(), it->file->final.c_str());
      }
      throw ProjectError(at_, "cannot put " + f.final.string() + " in place: " +
                                  (odd.empty() ? Why(error) : "it is " + odd + ", not a file") +
                                  "; the earlier outputs are left as they were");
    }
    f.temporary.clear();
    placed.push_back(p);
  }
  // From here the destructor keeps the new folders. A backup that cannot be deleted does not fail
  // the commit.
  committed_ = true;
  for (const Placed& p : placed)
    if (!p.backup.empty()) ::unlink(p.backup.c_str());
}

}  // namespace sw
