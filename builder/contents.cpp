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
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "builder/encoder/lzma_pack.h"
#include "builder/encoder/pack.h"
#include "builder/patch.h"
#include "core/codec/checksum.h"
#include "core/codec/content_check.h"
#include "core/codec/sha256.h"

namespace sw {
namespace {

using Bytes = std::vector<uint8_t>;

// In-flight work a worker may not go beyond: bytes held by jobs started and not yet
// written (a slow piece at the head holds up the writing of everything behind it). One
// job always runs, however large.
constexpr uint64_t kInFlightBudget = uint64_t(16) << 20;
// With LZMA a job holds its encoder too (about 100 MB at the default dictionary): as many
// run at once as fit in this, and always one.
constexpr uint64_t kLzmaInFlightBudget = uint64_t(1) << 30;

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
// at once (a patch, a version resource); with LZMA, a piece of a stream.
struct Job {
  size_t file = 0;
  uint64_t offset = 0, length = 0;
  bool last = true;
  bool whole = false;
  uint64_t base_length = 0;  // a patch's base
  int stream = -1;           // LZMA: the stream the piece belongs to
  // The memory it holds until it is written: the piece and its packed form, or for a
  // patch the file, its base and the encoder's index of the base; with LZMA also the
  // history before the piece and the encoder.
  uint64_t Cost(const Project& p) const {
    const FileDef& f = p.files[file];
    if (p.lzma)
      return 2 * (length + p.dictionary) + LzmaEncoderMemory({p.dictionary}) +
             (whole && f.patch_base >= 0 ? 6 * (length + base_length) : 0);
    return f.patch_base >= 0 ? 6 * (length + base_length) : 2 * length;
  }
};

// LZMA: the files one stream holds, one after another.
struct Stream {
  std::vector<size_t> members;
  std::vector<uint64_t> starts;  // each member's first byte in the stream
  uint64_t size = 0;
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

// The version resource of a file whose entry checks it.
FileVersion VersionOf(const FileDef& f, const Bytes& raw) {
  std::string err;
  auto v = ReadFileVersion(raw, &err);
  if (!v)
    throw ProjectError(f.check_at, f.source.filename().string() + ": " + err +
                                       "; version and language checks need a version resource");
  if (f.check_language && !v->has_language)
    throw ProjectError(f.check_at, f.source.filename().string() +
                                       ": the version resource names no language (no "
                                       "\\VarFileInfo\\Translation); drop check_language");
  return *v;
}

// Files whose contents are another's, stored once (by index: the file whose data they
// name, or -1): in a setup without data volumes (which the setup reads only forward) and
// without solid blocks (where a copy the dictionary reaches costs next to nothing, and
// one further back would need the block decoded again from its start), of files whose
// contents are neither a patch nor its base nor checked for their version. With LZMA a
// copy that would stand right behind the same stream in a language's list keeps its own
// (its contents would seem to follow the first copy's in the stream).
std::vector<int> SameContents(const Project& p, const std::vector<Planned>& planned) {
  std::vector<int> same(p.files.size(), -1);
  if (p.volume_size || (p.lzma && p.solid_block)) return same;
  std::vector<bool> candidate(p.files.size());
  for (size_t i = 0; i < p.files.size(); ++i) {
    const FileDef& f = p.files[i];
    candidate[i] = !f.source.empty() && f.patch_base < 0 && !f.check_version && !f.check_language &&
                   planned[i].st.st_size > 0;
  }
  for (const FileDef& f : p.files)
    if (f.patch_base >= 0) candidate[size_t(f.patch_base)] = false;
  // Only files of one size can be the same; those are hashed.
  std::map<uint64_t, std::vector<size_t>> by_size;
  for (size_t i = 0; i < p.files.size(); ++i)
    if (candidate[i]) by_size[uint64_t(planned[i].st.st_size)].push_back(i);
  std::map<std::string, size_t> first;
  for (const auto& [size, files] : by_size) {
    if (files.size() < 2) continue;
    for (size_t i : files) {
      Source in(p.files[i], planned[i].st);
      Sha256 hash;
      Sha256Start(&hash);
      std::vector<uint8_t> piece(size_t(std::min<uint64_t>(size, 1u << 20)));
      for (uint64_t at = 0; at < size; at += piece.size()) {
        size_t n = size_t(std::min<uint64_t>(piece.size(), size - at));
        in.Read(at, piece.data(), n);
        Sha256Add(&hash, piece.data(), n);
      }
      uint8_t digest[Sha256Size];
      Sha256Finish(&hash, digest);
      auto [at, fresh] = first.emplace(std::string(reinterpret_cast<char*>(digest), Sha256Size), i);
      if (!fresh) same[i] = int(at->second);
    }
  }
  if (p.lzma) {
    for (size_t li = 0; li < p.languages.size(); ++li) {
      int previous = -1;  // the stream of the file before in the list, as its first file
      for (size_t i = 0; i < p.files.size(); ++i) {
        const FileDef& f = p.files[i];
        if (f.source.empty() || f.patch_base >= 0 ||
            std::find(f.languages.begin(), f.languages.end(), int(li)) == f.languages.end())
          continue;
        if (same[i] >= 0 && previous == same[i]) same[i] = -1;
        previous = same[i] >= 0 ? same[i] : int(i);
      }
    }
  }
  return same;
}

// LZMA: the project's files with contents cut into streams, in project order. Files of
// the same languages that follow one another share a stream up to the project's solid
// block size (a file larger than that has one of its own); a patch ends a block and is
// packed whole (the setup rebuilds it from its base), and its base has a stream of its own.
std::vector<Stream> PlanStreams(const Project& p, const std::vector<Planned>& planned,
                                const std::vector<int>& same) {
  std::vector<Stream> streams;
  // Alone in its stream: a patch's base, and a file whose contents others share.
  std::vector<bool> base(p.files.size());
  for (size_t i = 0; i < p.files.size(); ++i) {
    if (p.files[i].patch_base >= 0) base[size_t(p.files[i].patch_base)] = true;
    if (same[i] >= 0) base[size_t(same[i])] = true;
  }
  const std::vector<int>* languages = nullptr;
  bool open = false;
  for (size_t i = 0; i < p.files.size(); ++i) {
    const FileDef& f = p.files[i];
    // No data, or another file's: the streams of the others go on around it.
    if (f.source.empty() || same[i] >= 0) continue;
    if (f.patch_base >= 0) {  // packed whole, on its own or as a patch
      open = false;
      continue;
    }
    const uint64_t size = uint64_t(planned[i].st.st_size);
    if (!open || base[i] || !p.solid_block || f.languages != *languages ||
        streams.back().size + size > p.solid_block)
      streams.emplace_back();
    Stream& s = streams.back();
    s.members.push_back(i);
    s.starts.push_back(s.size);
    s.size += size;
    languages = &f.languages;
    // A patch's base is read again for its patch: alone in its stream, it is read from
    // where it starts, never through a block from a volume the setup has left.
    open = !base[i];
  }
  return streams;
}

class Packer {
 public:
  Packer(const Project& p, std::vector<Planned> planned, const std::vector<Stream>& streams)
      : p_(p), planned_(std::move(planned)), streams_(streams) {}

  Result Run(const Job& job, PiecePacker& packer) const {
    Result r;
    try {
      const FileDef& f = p_.files[job.file];
      if (job.whole) {
        Whole(f, job, packer, &r);
      } else if (job.stream >= 0) {
        // The piece with the stream's bytes before it, for its matches to reach back into.
        const uint64_t h = std::min<uint64_t>(p_.dictionary, job.offset);
        r.raw.resize(size_t(h + job.length));
        ReadStream(streams_[size_t(job.stream)], job.offset - h, r.raw.data(), r.raw.size());
        r.packed = PackLzmaPiece(r.raw, size_t(h), job.last, Settings());
        r.raw.erase(r.raw.begin(), r.raw.begin() + long(h));
      } else {
        Source in(f, planned_[job.file].st);
        r.raw.resize(size_t(job.length));
        in.Read(job.offset, r.raw.data(), r.raw.size());
        r.packed = packer.Pack(r.raw, job.last);
      }
    } catch (...) {
      r.error = std::current_exception();
    }
    return r;
  }

 private:
  LzmaSettings Settings() const { return LzmaSettings{p_.dictionary}; }

  // `n` bytes of stream `s` from `from` on, read from its members' files.
  void ReadStream(const Stream& s, uint64_t from, uint8_t* into, size_t n) const {
    size_t k = size_t(std::upper_bound(s.starts.begin(), s.starts.end(), from) - s.starts.begin());
    for (k = k ? k - 1 : 0; n; ++k) {
      const size_t file = s.members[k];
      const uint64_t size = uint64_t(planned_[file].st.st_size), in = from - s.starts[k];
      if (in >= size) continue;  // an empty member
      const size_t take = size_t(std::min<uint64_t>(n, size - in));
      Source(p_.files[file], planned_[file].st).Read(in, into, take);
      into += take;
      from += take;
      n -= take;
    }
  }

  void Whole(const FileDef& f, const Job& job, PiecePacker& packer, Result* r) const {
    Bytes raw = Source(f, planned_[job.file].st).ReadAll();
    Content& c = r->content;
    c.size = uint32_t(raw.size());
    c.checksum = ChecksumUpdate(0, raw.data(), raw.size());
    if (WithDigests(p_)) Sha256Of(raw.data(), raw.size(), c.digest);
    if (f.check_version || f.check_language) {
      c.has_version = true;
      c.version = VersionOf(f, raw);
    }
    r->packed = p_.lzma ? PackLzma(raw, Settings()) : PackStream(raw, packer);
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
  const std::vector<Stream>& streams_;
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
  uint64_t largest = 0;  // LZMA: the longest stream's bytes
  for (const Bytes& bytes : uninstallers) {
    UninstallerData u;
    u.bytes = bytes;
    Bytes stream =
        p.lzma ? PackLzma(bytes, LzmaSettings{p.dictionary}) : PackStream(bytes, p.compression);
    u.offset = uint32_t(spool->Size());
    spool->Append(stream);
    u.packed = uint32_t(stream.size());
    out.uninstallers.push_back(std::move(u));
    largest = std::max<uint64_t>(largest, bytes.size());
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
  const std::vector<int> same = SameContents(p, planned);
  std::vector<Job> jobs;
  std::vector<Stream> streams;
  if (p.lzma) {
    // Pieces of streams; a version resource is read before, a patch packed whole.
    streams = PlanStreams(p, planned, same);
    for (size_t i = 0; i < p.files.size(); ++i) {
      const FileDef& f = p.files[i];
      if (f.source.empty() || f.patch_base >= 0 || !(f.check_version || f.check_language)) continue;
      out.contents[i].has_version = true;
      out.contents[i].version = VersionOf(f, Source(f, planned[i].st).ReadAll());
    }
    const uint64_t piece = LzmaPieceSize(LzmaSettings{p.dictionary});
    size_t next_stream = 0;
    for (size_t i = 0; i < p.files.size(); ++i) {
      const FileDef& f = p.files[i];
      if (f.source.empty() || same[i] >= 0) continue;
      if (f.patch_base >= 0) {
        const uint64_t base = uint64_t(planned[size_t(f.patch_base)].st.st_size);
        jobs.push_back({i, 0, uint64_t(planned[i].st.st_size), true, true, base, -1});
        largest = std::max<uint64_t>(largest, planned[i].st.st_size);
        continue;
      }
      // A stream's pieces come where its first member stands.
      if (next_stream == streams.size() || streams[next_stream].members.front() != i) continue;
      const Stream& s = streams[next_stream];
      largest = std::max(largest, s.size);
      uint64_t at = 0;
      do {
        uint64_t n = std::min(piece, s.size - at);
        jobs.push_back({i, at, n, at + n == s.size, false, 0, int(next_stream)});
        at += n;
      } while (at < s.size);
      ++next_stream;
    }
    out.dictionary = uint32_t(std::max<uint64_t>(std::min<uint64_t>(p.dictionary, largest), 1));
  } else {
    const uint64_t piece = PackPieceSize(p.compression);
    for (size_t i = 0; i < p.files.size(); ++i) {
      const FileDef& f = p.files[i];
      if (f.source.empty() || same[i] >= 0) continue;
      const uint64_t size = uint64_t(planned[i].st.st_size);
      if (f.patch_base >= 0 || f.check_version || f.check_language || size <= piece) {
        const uint64_t base =
            f.patch_base >= 0 ? uint64_t(planned[size_t(f.patch_base)].st.st_size) : 0;
        jobs.push_back({i, 0, size, true, true, base, -1});
        continue;
      }
      for (uint64_t at = 0; at < size; at += piece)
        jobs.push_back({i, at, std::min(piece, size - at), at + piece >= size, false, 0, -1});
    }
  }
  const Packer packer(p, planned, streams);

  // The results are taken in job order, each written to the spool as soon as it is its
  // turn; its memory goes with it.
  uint64_t done = 0;
  struct Patched {
    size_t file;
    uint32_t base_size, base_checksum;  // of the base the patch was made from
  };
  std::vector<Patched> patched;
  // A file packed in pieces is hashed as its pieces are taken, in order; with LZMA each
  // member of a stream as its bytes come in the stream's pieces.
  const bool digests = WithDigests(p);
  Sha256 pieces_hash;
  std::vector<ContentCheck> sums(p.lzma ? p.files.size() : 0);
  for (ContentCheck& c : sums) ContentCheckStart(&c, nullptr);
  std::vector<Sha256> hashes(p.lzma && digests ? p.files.size() : 0);
  uint64_t stream_offset = 0, stream_packed = 0;
  // A content done: its size and the summary.
  auto finished = [&](size_t file, uint64_t packed_bytes) {
    Content& c = out.contents[file];
    c.size = uint32_t(planned[file].st.st_size);
    sum->files++;
    sum->data_bytes += c.size;
    sum->packed_bytes += packed_bytes;
  };
  auto take = [&](const Job& job, Result& r) {
    if (r.error) std::rethrow_exception(r.error);
    const FileDef& f = p.files[job.file];
    Content& c = out.contents[job.file];
    if (spool->Size() + r.packed.size() > 0xFFFFFFFFull)
      throw ProjectError(f.source_at, "the setup data would exceed 4 GB");
    if (job.stream >= 0) {
      // Each member's bytes in the piece go into its checksum; the stream's place and
      // size are every member's, once the stream is whole.
      const Stream& s = streams[size_t(job.stream)];
      if (job.offset == 0) {
        stream_offset = spool->Size();
        stream_packed = 0;
      }
      spool->Append(r.packed);
      stream_packed += r.packed.size();
      for (size_t k = 0; k < s.members.size(); ++k) {
        const size_t m = s.members[k];
        uint64_t a = std::max(s.starts[k], job.offset);
        uint64_t b =
            std::min(s.starts[k] + uint64_t(planned[m].st.st_size), job.offset + job.length);
        if (digests && job.offset <= s.starts[k] && s.starts[k] <= job.offset + job.length)
          Sha256Start(&hashes[m]);  // the member starts in this piece
        if (a >= b) continue;
        ContentCheckAdd(&sums[m], r.raw.data() + (a - job.offset), size_t(b - a));
        if (digests) Sha256Add(&hashes[m], r.raw.data() + (a - job.offset), size_t(b - a));
      }
      done += job.length;
      if (job.last)
        for (size_t m : s.members) {
          Content& mc = out.contents[m];
          mc.offset = uint32_t(stream_offset);
          mc.packed = uint32_t(stream_packed);
          mc.checksum = ContentChecksum(&sums[m]);
          if (digests) Sha256Finish(&hashes[m], mc.digest);
          finished(m, m == s.members.front() ? stream_packed : 0);
        }
      if (opt.progress)
        opt.progress({done, total, sum->files, files_total, f.source.filename().string()});
      return;
    }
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
    spool->Append(r.packed);
    c.packed += uint32_t(r.packed.size());
    done += job.length;
    if (job.last) finished(job.file, c.packed);
    if (opt.progress)
      opt.progress({done, total, sum->files, files_total, f.source.filename().string()});
  };

  const uint64_t budget = p.lzma ? kLzmaInFlightBudget : kInFlightBudget;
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
                 in_flight + jobs[next_job].Cost(p) <= budget;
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
  // A file stored once for several: each entry names the same data.
  for (size_t i = 0; i < p.files.size(); ++i) {
    if (same[i] < 0) continue;
    Content& c = out.contents[i];
    c = out.contents[size_t(same[i])];
    sum->files++;
    sum->data_bytes += c.size;
  }
  for (size_t i = 0; i < p.files.size(); ++i)
    if (p.files[i].file_times && !p.files[i].source.empty())
      FileTimes(planned[i].st, out.contents[i].times);
  return out;
}

}  // namespace sw
