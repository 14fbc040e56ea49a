#pragma once
// How much memory a piece of work takes, for the tests that show it stays bounded.
#include <sys/resource.h>

#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SW_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SW_SANITIZED)
// Address sanitizer keeps freed blocks back: memory is not measured there.
#define SW_MEMORY_MEASURED 0
#else
#define SW_MEMORY_MEASURED 1
#endif

namespace swtest {

constexpr bool kMemoryMeasured = SW_MEMORY_MEASURED;

// How far the process's peak resident memory grew while `work` ran (0 when an earlier
// peak was higher).
template <class Work>
uint64_t PeakGrowth(Work work) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  work();
  getrusage(RUSAGE_SELF, &after);
  return uint64_t(after.ru_maxrss - before.ru_maxrss) * 1024;
}

}  // namespace swtest
