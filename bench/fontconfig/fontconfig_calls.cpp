// A preloaded library that counts the fontconfig calls a process makes and
// the CPU time of its threads inside them; each WebKit web process writes
// its counts to $RVT_FONTCONFIG_CALLS/web-PID.txt as it goes (it may be
// killed rather than exit). See bench/README.md, "Fonts".
//
//   LD_PRELOAD=build/bench/libfontconfig_calls.so RVT_FONTCONFIG_CALLS=DIR PROGRAM

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// Calls indexes both arrays and kNames, and its last enumerator doubles as their length, so a new
// hooked function needs an enumerator before Calls and a name at the same position.
enum Call { SetMatch, Match, Substitute, Filter, ConfigCreate, ConfigDestroy, Calls };
constexpr std::array<const char *, Calls> kNames{"FcFontSetMatch",     "FcFontMatch",
                                                 "FcConfigSubstitute", "FcPatternFilter",
                                                 "FcConfigCreate",     "FcConfigDestroy"};

// Atomic so that threads inside fontconfig at the same time can add without a lock; the totals
// only grow, and each write shows them from the start of the process.
std::array<std::atomic<long>, Calls> counts{};
std::array<std::atomic<long>, Calls> nanoseconds{};
std::atomic<long> total{};
std::mutex writing;

// CPU time of the calling thread alone, so time a thread spends blocked or waiting inside a call
// is not counted.
long thread_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

// The kernel cuts a process name to 15 characters, which is why only that many are compared.
bool is_web_process() {
  char name[32] = {};
  if (FILE *comm = std::fopen("/proc/self/comm", "r")) {
    if (!std::fgets(name, sizeof name, comm))
      name[0] = 0;
    std::fclose(comm);
  }
  return std::strncmp(name, "WebKitWebProces", 15) == 0;
}

// Rewrites the whole file with the running totals, so the last write holds the latest state even
// if the process is killed; the lock keeps two threads from writing the same file at once.
void write_counts() {
  const char *folder = std::getenv("RVT_FONTCONFIG_CALLS");
  if (!folder || !is_web_process())
    return;
  const std::lock_guard lock(writing);
  const auto path = std::string(folder) + "/web-" + std::to_string(getpid()) + ".txt";
  if (FILE *out = std::fopen(path.c_str(), "w")) {
    for (int call = 0; call < Calls; ++call)
      std::fprintf(out, "%-20s %7ld calls %8.1f ms\n", kNames[call], counts[call].load(),
                   nanoseconds[call].load() / 1e6);
    std::fclose(out);
  }
}

// RTLD_NEXT finds the next definition after this library, which is fontconfig's own.
template <class Function> Function real(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Runs `call` and counts it under `which`.
template <class Body> auto counted(Call which, Body call) {
  const long start = thread_ns();
  auto result = call();
  nanoseconds[which] += thread_ns() - start;
  ++counts[which];
  // Writes at the 500th, 1000th and every later 500th call of any kind, so at most 499 calls go
  // unwritten; the write comes after the timing and is not charged to the call.
  if (++total % 500 == 0)
    write_counts();
  return result;
}

} // namespace

extern "C" {

FcPattern *FcFontSetMatch(FcConfig *config, FcFontSet **sets, int nsets, FcPattern *p,
                          FcResult *result) {
  // Looked up once, on the first call.
  static const auto next = real<decltype(&FcFontSetMatch)>("FcFontSetMatch");
  return counted(SetMatch, [&] { return next(config, sets, nsets, p, result); });
}

FcPattern *FcFontMatch(FcConfig *config, FcPattern *p, FcResult *result) {
  static const auto next = real<decltype(&FcFontMatch)>("FcFontMatch");
  return counted(Match, [&] { return next(config, p, result); });
}

FcBool FcConfigSubstitute(FcConfig *config, FcPattern *p, FcMatchKind kind) {
  static const auto next = real<decltype(&FcConfigSubstitute)>("FcConfigSubstitute");
  return counted(Substitute, [&] { return next(config, p, kind); });
}

FcPattern *FcPatternFilter(FcPattern *p, const FcObjectSet *os) {
  static const auto next = real<decltype(&FcPatternFilter)>("FcPatternFilter");
  return counted(Filter, [&] { return next(p, os); });
}

FcConfig *FcConfigCreate() {
  static const auto next = real<decltype(&FcConfigCreate)>("FcConfigCreate");
  return counted(ConfigCreate, [&] { return next(); });
}

void FcConfigDestroy(FcConfig *config) {
  static const auto next = real<decltype(&FcConfigDestroy)>("FcConfigDestroy");
  // The lambda returns 0 only so that counted has a value to hand back.
  counted(ConfigDestroy, [&] {
    next(config);
    return 0;
  });
}

} // extern "C"
