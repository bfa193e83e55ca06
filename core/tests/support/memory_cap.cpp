#include <sys/resource.h>

#include <cstdio>

// Every test program is held to a few gigabytes: a fault that makes a test allocate without end
// then fails that test in a few seconds (std::bad_alloc, or the sanitizer's report) instead of
// taking the machine's memory until the kernel ends something. The largest test program, run
// whole, stays under 150 MB resident.
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves terabytes of address space for its shadow, so no rlimit can hold such
// a build: its own watch on the resident size ends the program instead.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "hard_rss_limit_mb=4096"; }
#else
namespace drevik::test {
namespace {

// The data limit counts what the program has written or may write (heap, anonymous mappings,
// thread stacks), not the address space it only reserves, so many threads cost nothing here. The
// programs a test starts inherit it.
constexpr rlim_t cap = rlim_t{3} << 30;

[[maybe_unused]] const bool capped = [] {
  rlimit limit{};
  if (::getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur > cap) {
    limit.rlim_cur = cap;
    if (::setrlimit(RLIMIT_DATA, &limit) != 0) {
      std::perror("the test program's memory cap");
    }
  }
  return true;
}();

}  // namespace
}  // namespace drevik::test
#endif
