// Scan benchmark: times our full container scan against a bare libogg loop
// that does nothing but synchronise pages, on the same file, alternating
// the two so that both see the same machine load.
//
//   bench_scan [--runs N] [--machine] FILE
//   bench_scan --single FILE
//   bench_scan --verify-sync FILE...
//
// --runs N         timed runs of each contender (default 7), after one warm-up each
// --machine        key=value lines instead of the human-readable report
// --single         one scan, untimed, then exit (for timing or measuring a
//                  whole process from outside)
// --verify-sync    check the scan's page synchroniser step against libogg's
//
// Besides our scan and the bare libogg loop, a third contender is the bare
// loop with the scan's own page synchroniser step in place of
// ogg_sync_pageseek, which shows what the synchroniser alone costs.
//
// Peak memory: the program re-executes itself as a fresh child process that
// runs one scan (--single) and exits; the parent reads the child's ru_maxrss
// from wait4(). The same is done with a child that opens nothing, so the
// scan's own share (peak minus that baseline) can be told apart.
#include <ogg/ogg.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "container/page_sync.h"
#include "norvogmfile3/wide_string.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ScanFigures {
  bool ok = false;
  uint64_t indexBytes = 0;
  uint64_t indexedPackets = 0;
};

// Our full scan: catalogue and reader made, file opened, scanned (bit rates
// included) and everything destroyed.
ScanFigures OurScan(const std::u16string& path) {
  ScanFigures f;
  auto catalogue = std::make_unique<container::MediaCatalogue>();
  auto ogm = std::make_unique<container::COgm>(catalogue.get());
  if (ogm->Open(path.c_str()) && ogm->Scan(nullptr) == container::ScanOutcome::Finished) {
    f.ok = true;
    f.indexBytes = ogm->IndexBytes();
    f.indexedPackets = ogm->IndexedPackets();
  }
  ogm.reset();
  catalogue.reset();
  return f;
}

using bench::BareLoop;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Runs this program again with the given arguments and returns the child's
// peak resident set size in KiB, or -1.
long ChildPeakRss(const std::vector<std::string>& args) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (FILE* null = std::freopen("/dev/null", "w", stdout); null == nullptr) _exit(126);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// Differential check of container::SyncPageSeek against ogg_sync_pageseek:
// the same bytes, handed over in the same pseudo-random chunk sizes, must
// give the same result from every call and leave both synchronisers in the
// same state. Run on the file as it is and on copies with bytes flipped and
// garbage inserted.
bool VerifySync(const char* path) {
  std::vector<unsigned char> original;
  {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    unsigned char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
      original.insert(original.end(), block, block + got);
    std::fclose(f);
  }
  uint64_t rng = 0x9E3779B97F4A7C15ull;
  auto next = [&rng]() {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
  };
  bool allSame = true;
  for (int variant = 0; variant < 3; ++variant) {
    std::vector<unsigned char> data = original;
    if (variant == 1) {  // flipped bytes, about one every 64 KiB
      for (size_t i = 0; i < data.size() / 65536 + 8; ++i)
        data[next() % data.size()] ^= static_cast<unsigned char>(1 + next() % 255);
    } else if (variant == 2) {  // garbage, including stray capture patterns
      for (int i = 0; i < 200; ++i) {
        const size_t at = next() % data.size();
        std::vector<unsigned char> junk(next() % 300);
        for (unsigned char& c : junk) c = static_cast<unsigned char>(next());
        if (junk.size() >= 4 && i % 3 == 0) std::memcpy(junk.data(), "OggS", 4);
        data.insert(data.begin() + static_cast<long>(at), junk.begin(), junk.end());
      }
    }
    ogg_sync_state a;
    ogg_sync_state b;
    ogg_sync_init(&a);
    ogg_sync_init(&b);
    size_t fed = 0;
    uint64_t calls = 0;
    uint64_t pages = 0;
    bool same = true;
    while (same) {
      ogg_page pa{};
      ogg_page pb{};
      const long ra = ogg_sync_pageseek(&a, &pa);
      const long rb = container::SyncPageSeek(&b, &pb);
      ++calls;
      same = ra == rb && a.fill == b.fill && a.returned == b.returned &&
             a.headerbytes == b.headerbytes && a.bodybytes == b.bodybytes &&
             a.unsynced == b.unsynced &&
             std::memcmp(a.data, b.data, static_cast<size_t>(a.fill)) == 0;
      if (same && ra > 0) {
        ++pages;
        same = pa.header - a.data == pb.header - b.data && pa.header_len == pb.header_len &&
               pa.body - a.data == pb.body - b.data && pa.body_len == pb.body_len;
      }
      if (!same) break;
      if (ra != 0) continue;
      if (fed == data.size()) break;
      const size_t chunk = std::min(data.size() - fed, static_cast<size_t>(1 + next() % 40000));
      char* ba = ogg_sync_buffer(&a, static_cast<long>(chunk));
      char* bb = ogg_sync_buffer(&b, static_cast<long>(chunk));
      std::memcpy(ba, data.data() + fed, chunk);
      std::memcpy(bb, data.data() + fed, chunk);
      ogg_sync_wrote(&a, static_cast<long>(chunk));
      ogg_sync_wrote(&b, static_cast<long>(chunk));
      fed += chunk;
    }
    std::printf("verify-sync %s variant %d: %s after %llu calls, %llu pages\n", path, variant,
                same ? "identical" : "DIFFERENT", static_cast<unsigned long long>(calls),
                static_cast<unsigned long long>(pages));
    allSame = allSame && same;
    ogg_sync_clear(&a);
    ogg_sync_clear(&b);
  }
  return allSame;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_scan [--runs N] [--machine] FILE\n"
               "       bench_scan --single FILE\n"
               "       bench_scan --verify-sync FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  bool single = false;
  bool machine = false;
  bool noop = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--single") {
      single = true;
    } else if (a == "--machine") {
      machine = true;
    } else if (a == "--verify-sync") {
      bool ok = true;
      for (int k = i + 1; k < argc; ++k) ok = VerifySync(argv[k]) && ok;
      return ok ? 0 : 1;
    } else if (a == "--noop") {  // the memory baseline: start up and exit
      noop = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      path = argv[i];
    }
  }
  if (noop) return 0;
  if (path == nullptr || runs < 1) return Usage();
  const std::u16string widePath = platform::WideFromUtf8(path);
  if (single) return OurScan(widePath).ok ? 0 : 1;

  // Warm-up, and the figures of the index.
  const ScanFigures figures = OurScan(widePath);
  if (!figures.ok) {
    std::fprintf(stderr, "bench_scan: the scan of %s failed\n", path);
    return 1;
  }
  if (BareLoop(path) == 0) {
    std::fprintf(stderr, "bench_scan: no Ogg page found in %s\n", path);
    return 1;
  }

  std::vector<double> ours;
  std::vector<double> bare;
  std::vector<double> bareOurSync;
  uint64_t pages = 0;
  uint64_t pagesOurSync = 0;
  for (int i = 0; i < runs; ++i) {
    // Rotate the order, so that no contender always follows the same one.
    for (int k = 0; k < 3; ++k) {
      const int turn = (k + i) % 3;
      if (turn == 0) {
        const Clock::time_point t0 = Clock::now();
        const ScanFigures f = OurScan(widePath);
        ours.push_back(Seconds(Clock::now() - t0));
        if (!f.ok) return 1;
      } else if (turn == 1) {
        const Clock::time_point t0 = Clock::now();
        pages = BareLoop(path);
        bare.push_back(Seconds(Clock::now() - t0));
      } else {
        const Clock::time_point t0 = Clock::now();
        pagesOurSync = BareLoop(path, container::SyncPageSeek);
        bareOurSync.push_back(Seconds(Clock::now() - t0));
      }
    }
  }
  if (pages != pagesOurSync) {
    std::fprintf(stderr, "bench_scan: the two page loops found %llu and %llu pages\n",
                 static_cast<unsigned long long>(pages),
                 static_cast<unsigned long long>(pagesOurSync));
    return 1;
  }

  const double oursMedian = Median(ours);
  const double bytesPerPacket =
      figures.indexedPackets != 0
          ? static_cast<double>(figures.indexBytes) / static_cast<double>(figures.indexedPackets)
          : 0.0;

  const double bareMedian = Median(bare);
  const long peak = ChildPeakRss({"bench_scan", "--single", path});
  const long base = ChildPeakRss({"bench_scan", "--noop"});

  if (machine) {
    std::printf("ours_median_s=%.6f\n", oursMedian);
    std::printf("bare_median_s=%.6f\n", bareMedian);
    std::printf("bare_oursync_median_s=%.6f\n", Median(bareOurSync));
    std::printf("ratio_ours_bare=%.4f\n", oursMedian / bareMedian);
    std::printf("pages=%llu\n", static_cast<unsigned long long>(pages));
    std::printf("indexed_packets=%llu\n", static_cast<unsigned long long>(figures.indexedPackets));
    std::printf("index_bytes=%llu\n", static_cast<unsigned long long>(figures.indexBytes));
    std::printf("index_bytes_per_packet=%.2f\n", bytesPerPacket);
    std::printf("ours_peak_rss_kib=%ld\n", peak);
    std::printf("baseline_rss_kib=%ld\n", base);
  } else {
    std::printf("file                       %s\n", path);
    std::printf("runs                       %d each, interleaved\n", runs);
    std::printf("ours (full scan)           median %.3f s\n", oursMedian);
    std::printf("bare libogg page loop      median %.3f s  (%llu pages)\n", bareMedian,
                static_cast<unsigned long long>(pages));
    std::printf("same loop, our page sync   median %.3f s\n", Median(bareOurSync));
    std::printf("ours / bare                %.3fx  (target <= 1.0x)\n", oursMedian / bareMedian);
    std::printf(
        "index                      %llu bytes, %llu packets, %.2f bytes/packet"
        "  (target <= 32)\n",
        static_cast<unsigned long long>(figures.indexBytes),
        static_cast<unsigned long long>(figures.indexedPackets), bytesPerPacket);
    std::printf(
        "peak RSS, one scan         %ld KiB  (fresh child process, ru_maxrss; "
        "baseline process %ld KiB)\n",
        peak, base);
  }
  return 0;
}
