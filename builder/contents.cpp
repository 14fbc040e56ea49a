#include "builder/contents.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "builder/encoder/pack.h"
#include "builder/patch.h"
#include "core/codec/checksum.h"

namespace sw {
namespace {

using Bytes = std::vector<uint8_t>;

// In-flight work a worker may not go beyond: bytes held by jobs started and not yet
// written (a slow piece at the head holds up the writing of everything behind it). One
// job always runs, however large.
constexpr uint64_t kInFlightBudget = uint64_t(16) << 20;

// What the build saw of a source when it planned the work: every later read must find
// the same file, unchanged (the change time too, which no program can set back).
struct Planned {
  struct stat st;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

[[noreturn]] void Changed(const FileDef& f) {
  throw ProjectError(f.source_at, "the file '" + f.source.filename().string() +
                                      "' changed while the build read it (" + f.source.string() +
                                      "); build again once nothing writes to it");
}

// A source opened for reading, checked against what the plan saw.
class Source {
 public:
  Source(const FileDef& f, const struct stat& planned) : f_(f), planned_(planned) {
    fd_ = ::open(f.source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a pipe put there: no wait
    if (fd_ < 0) {
      int error = errno;
      throw ProjectError(f.source_at,
                         "cannot open " + f.source.string() + ": " + std::strerror(error));
    }
    Check();
  }
  ~Source() { ::close(fd_); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // `n` bytes at `offset`, all of them, then the file checked again.
  void Read(uint64_t offset, uint8_t* into, size_t n) {
    while (n) {
      ssize_t got = ::pread(fd_, into, n, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        int error = errno;
        throw ProjectError(f_.source_at,
                           "cannot read " + f_.source.string() + ": " + std::strerror(error));
      }
      if (got == 0) Changed(f_);  // shorter than it was
      into += got;
      offset += uint64_t(got);
      n -= size_t(got);
    }
    Check();
  }
  Bytes ReadAll() {
    Bytes b(size_t(planned_.st_size));
    Read(0, b.data(), b.size());
    return b;
  }

 private:
  void Check() const {
    struct stat now;
    if (::fstat(fd_, &now) != 0 || !SameFile(now, planned_)) Changed(f_);
  }
  const FileDef& f_;
  struct stat planned_;
  int fd_ = -1;
};

// One unit of work: a piece of a file, or a whole file where the work needs all of it
// at once (a patch, a version resource).
struct Job {
  size_t file = 0;
  uint64_t offset = 0, length = 0;
  bool last = true;
  bool whole = false;
  uint64_t base_length = 0;  // a patch's base
  // The memory it holds until it is written: the piece and its packed form, or for a
  // patch the file, its base and the encoder's index of the base.
  uint64_t Cost(const Project& p) const {
    const FileDef& f = p.files[file];
    return f.patch_base >= 0 ? 6 * (length + base_length) : 2 * length;
  }
};

struct Result {
  Bytes packed;
  Bytes raw;  // a piece's bytes, summed into its file's checksum in order
  // Whole jobs: the content as found, and for a patch the base it was made from.
  Content content;
  uint32_t base_size = 0, base_checksum = 0;
  std::exception_ptr error;
};

void FileTimes(const struct stat& st, uint32_t out[6]) {
  // FILETIME: 100 ns steps since 1601-01-01 (UTC).
  uint64_t ft = (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                uint64_t(st.st_mtim.tv_nsec) / 100;
  for (int i = 0; i < 3; ++i) {
    out[2 * i] = uint32_t(ft);
    out[2 * i + 1] = uint32_t(ft >> 32);
  }
}

class Packer {
 public:
  Packer(const Project& p, std::vector<Planned> planned) : p_(p), planned_(std::move(planned)) {}

  Result Run(const Job& job, PiecePacker& packer) const {
    Result r;
    try {
      const FileDef& f = p_.files[job.file];
      if (job.whole) {
        Whole(f, job, packer, &r);
      } else {
        const uint64_t h = std::min<uint64_t>(PackHistorySize(p_.compression), job.offset);
        Source in(f, planned_[job.file].st);
        r.raw.resize(size_t(h + job.length));
        in.Read(job.offset - h, r.raw.data(), r.raw.size());
        r.packed = packer.Pack(r.raw, size_t(h), job.last);
        r.raw.erase(r.raw.begin(), r.raw.begin() + long(h));
      }
    } catch (...) {
      r.error = std::current_exception();
    }
    return r;
  }

 private:
  void Whole(const FileDef& f, const Job& job, PiecePacker& packer, Result* r) const {
    Bytes raw = Source(f, planned_[job.file].st).ReadAll();
    Content& c = r->content;
    c.size = uint32_t(raw.size());
    c.checksum = ChecksumUpdate(0, raw.data(), raw.size());
    if (WithDigests(p_)) Sha256Of(raw.data(), raw.size(), c.digest);
    if (f.check_version || f.check_language) {
      std::string err;
      auto v = ReadFileVersion(raw, &err);
      if (!v)
        throw ProjectError(f.check_at, f.source.filename().string() + ": " + err +
                                           "; version and language checks need a version resource");
      if (f.check_language && !v->has_language)
        throw ProjectError(f.check_at, f.source.filename().string() +
                                           ": the version resource names no language (no "
                                           "\\VarFileInfo\\Translation); drop check_language");
      c.has_version = true;
      c.version = *v;
    }
    r->packed = PackStream(raw, packer);
    if (f.patch_base >= 0) {
      // Kept as a patch only when that is smaller than the file packed on its own.
      const size_t bi = size_t(f.patch_base);
      Bytes base = Source(p_.files[bi], planned_[bi].st).ReadAll();
      r->base_size = uint32_t(base.size());
      r->base_checksum = ChecksumUpdate(0, base.data(), base.size());
      Bytes patch = PatchData(base, raw, p_.compression);
      if (patch.size() < r->packed.size()) {
        r->packed = std::move(patch);
        c.patch = true;
      }
    }
  }

  const Project& p_;
  const std::vector<Planned> planned_;
};

}  // namespace

unsigned UsableCores() {
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = std::max(1, CPU_COUNT(&set));
  // A container's quota: "max" or "<quota> <period>".
  std::ifstream max("/sys/fs/cgroup/cpu.max");
  std::string quota;
  uint64_t period = 0;
  if (max >> quota >> period && quota != "max" && period) {
    uint64_t q = (std::strtoull(quota.c_str(), nullptr, 10) + period - 1) / period;
    if (q >= 1 && q < n) n = unsigned(q);
  }
  return n;
}

PackedData PackContents(const Project& p, const BuildOptions& opt,
                        const std::vector<Bytes>& uninstallers, DataSpool* spool,
                        BuildSummary* sum) {
  PackedData out;
  out.contents.resize(p.files.size());
  for (const Bytes& bytes : uninstallers) {
    UninstallerData u;
    u.bytes = bytes;
    Bytes stream = PackStream(bytes, p.compression);
    u.offset = uint32_t(spool->Size());
    spool->Append(stream);
    u.packed = uint32_t(stream.size());
    out.uninstallers.push_back(std::move(u));
  }

  // The plan: every source looked at once, its work cut into jobs in project order.
  std::vector<Planned> planned(p.files.size());
  uint64_t total = 0;
  uint32_t files_total = 0;
  for (size_t i = 0; i < p.files.size(); ++i) {
    const FileDef& f = p.files[i];
    if (f.source.empty()) continue;
    ++files_total;
    struct stat& st = planned[i].st;
    if (::stat(f.source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      throw ProjectError(f.source_at,
                         "cannot read " + f.source.string() + ": it is no longer a file");
    if (uint64_t(st.st_size) > 0xFFFFFFFFull)
      throw ProjectError(f.source_at, "files of 4 GB or more cannot be installed");
    total += uint64_t(st.st_size);
  }
  std::vector<Job> jobs;
  const uint64_t piece = PackPieceSize(p.compression);
  for (size_t i = 0; i < p.files.size(); ++i) {
    const FileDef& f = p.files[i];
    if (f.source.empty()) continue;
    const uint64_t size = uint64_t(planned[i].st.st_size);
    if (f.patch_base >= 0 || f.check_version || f.check_language || size <= piece) {
      const uint64_t base =
          f.patch_base >= 0 ? uint64_t(planned[size_t(f.patch_base)].st.st_size) : 0;
      jobs.push_back({i, 0, size, true, true, base});
      continue;
    }
    for (uint64_t at = 0; at < size; at += piece)
      jobs.push_back({i, at, std::min(piece, size - at), at + piece >= size, false, 0});
  }
  const Packer packer(p, planned);

  // The results are taken in job order, each written to the spool as soon as it is its
  // turn; its memory goes with it.
  uint64_t done = 0;
  struct Patched {
    size_t file;
    uint32_t base_size, base_checksum;  // of the base the patch was made from
  };
  std::vector<Patched> patched;
  // A file packed in pieces is hashed as its pieces are taken, in order.
  const bool digests = WithDigests(p);
  Sha256 pieces_hash;
  auto take = [&](const Job& job, Result& r) {
    if (r.error) std::rethrow_exception(r.error);
    const FileDef& f = p.files[job.file];
    Content& c = out.contents[job.file];
    if (job.whole) {
      c = r.content;
      c.offset = uint32_t(spool->Size());
      if (c.patch) patched.push_back({job.file, r.base_size, r.base_checksum});
    } else {
      if (job.offset == 0) c.offset = uint32_t(spool->Size());
      c.checksum = ChecksumUpdate(c.checksum, r.raw.data(), r.raw.size());
      if (digests) {
        if (job.offset == 0) Sha256Start(&pieces_hash);
        Sha256Add(&pieces_hash, r.raw.data(), r.raw.size());
        if (job.last) Sha256Finish(&pieces_hash, c.digest);
      }
    }
    if (spool->Size() + r.packed.size() > 0xFFFFFFFFull)
      throw ProjectError(f.source_at, "the setup data would exceed 4 GB");
    spool->Append(r.packed);
    c.packed += uint32_t(r.packed.size());
    done += job.length;
    if (job.last) {
      c.size = uint32_t(planned[job.file].st.st_size);
      sum->files++;
      sum->data_bytes += c.size;
      sum->packed_bytes += c.packed;
    }
    if (opt.progress)
      opt.progress({done, total, sum->files, files_total, f.source.filename().string()});
  };

  const unsigned threads = unsigned(std::min<size_t>(opt.threads ? opt.threads : UsableCores(),
                                                     std::max<size_t>(jobs.size(), 1)));
  if (threads <= 1) {
    PiecePacker pieces(p.compression);
    for (const Job& job : jobs) {
      Result r = packer.Run(job, pieces);
      take(job, r);
    }
  } else {
    std::mutex m;
    std::condition_variable can_start, can_take;
    std::vector<std::unique_ptr<Result>> results(jobs.size());
    size_t next_job = 0, next_take = 0;
    uint64_t in_flight = 0;
    bool stop = false;
    auto work = [&] {
      PiecePacker pieces(p.compression);
      std::unique_lock lock(m);
      for (;;) {
        // In order, and within the budget, unless every job before it is written.
        can_start.wait(lock, [&] {
          return stop || next_job == jobs.size() || next_job == next_take ||
                 in_flight + jobs[next_job].Cost(p) <= kInFlightBudget;
        });
        if (stop || next_job == jobs.size()) return;
        const size_t j = next_job++;
        in_flight += jobs[j].Cost(p);
        lock.unlock();
        auto r = std::make_unique<Result>(packer.Run(jobs[j], pieces));
        lock.lock();
        results[j] = std::move(r);
        can_take.notify_one();
      }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
    auto finish = [&] {
      {
        std::lock_guard lock(m);
        stop = true;
      }
      can_start.notify_all();
      for (auto& w : workers) w.join();
    };
    try {
      for (size_t j = 0; j < jobs.size(); ++j) {
        std::unique_ptr<Result> r;
        {
          std::unique_lock lock(m);
          can_take.wait(lock, [&] { return results[j] != nullptr; });
          r = std::move(results[j]);
          in_flight -= jobs[j].Cost(p);
          next_take = j + 1;
        }
        can_start.notify_all();
        take(jobs[j], *r);
      }
    } catch (...) {
      finish();
      throw;
    }
    finish();
  }
  spool->Flush();

  // A patch must have been made from the very bytes its base entry stores: a base that
  // changed between its two reads would rebuild into a file that fails at the user's.
  for (const Patched& patch : patched) {
    const size_t base = size_t(p.files[patch.file].patch_base);
    if (patch.base_size != out.contents[base].size ||
        patch.base_checksum != out.contents[base].checksum)
      Changed(p.files[base]);
  }
  for (size_t i = 0; i < p.files.size(); ++i)
    if (p.files[i].file_times && !p.files[i].source.empty())
      FileTimes(planned[i].st, out.contents[i].times);
  return out;
}

}  // namespace sw
