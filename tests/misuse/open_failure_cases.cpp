// Files the system will not open or read for the component: the open fails
// as a format error whose description names the file and the system's
// reason, so a host can tell the user more than "not an Ogg file"; a file
// that opens and is no Ogg is the plain format error.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "tests/misuse/misuse_host.h"

namespace misuse {
namespace {

const std::string kPlain = "File format error.";

std::string CannotOpen(const std::string& path, const std::string& reason) {
  return kPlain + " Cannot open \"" + path + "\": " + reason;
}

void ExpectRefused(Verdict& v, File* file, const std::string& path, const std::string& description) {
  platform::SetErrorInfo(0, nullptr);
  v.ExpectResult(Open(file, path), component::NORV_E_FILE_FORMAT, "OpenFile of " + path);
  const std::string got = ErrorDescription();
  v.Expect(got == description, "description \"" + got + "\", not \"" + description + "\"");
}

void Missing(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = ScratchDir() + "/absent.ogm";
  ExpectRefused(v, file.Get(), path, CannotOpen(path, "No such file or directory"));
}

void Directory(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = ScratchDir() + "/folder.ogm";
  mkdir(path.c_str(), 0700);
  ExpectRefused(v, file.Get(), path, CannotOpen(path, "Is a directory"));
}

// A path through a file, as if it were a folder: refused for root too.
void ThroughAFile(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("media.ogm", MediaFile()) + "/inner.ogm";
  ExpectRefused(v, file.Get(), path, CannotOpen(path, "Not a directory"));
}

// Root reads a file whatever its mode: as root the open is made with the
// effective user nobody, and root again after it.
void Unreadable(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("locked.ogm", MediaFile());
  chmod(path.c_str(), 0);
  const bool root = geteuid() == 0;
  if (root) {
    chmod(ScratchDir().c_str(), 0711);
    const bool dropped = seteuid(65534) == 0;
    v.Expect(dropped, "seteuid(nobody)");
    if (!dropped) return;
  }
  ExpectRefused(v, file.Get(), path, CannotOpen(path, "Permission denied"));
  if (root) v.Expect(seteuid(0) == 0, "seteuid(root) after the open");
}

// Every descriptor the limit allows is taken when the host opens a file.
void TooManyOpenFiles(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("media.ogm", MediaFile());
  // The sanitizers check a call's object type the first time through, with
  // a pipe of their own: the same failure once before the limit is reached
  // has them checked while descriptors are left.
  const std::string absent = ScratchDir() + "/absent.ogm";
  ExpectRefused(v, file.Get(), absent, CannotOpen(absent, "No such file or directory"));
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit before = limit;
  // A limit a little above the descriptors open now, and then every one
  // it leaves taken.
  std::vector<int> taken;
  const int lowestFree = dup(0);
  if (lowestFree >= 0) taken.push_back(lowestFree);
  limit.rlim_cur = static_cast<rlim_t>(std::max(lowestFree, 0) + 8);
  setrlimit(RLIMIT_NOFILE, &limit);
  for (int fd = dup(0); fd >= 0; fd = dup(0)) taken.push_back(fd);
  v.Expect(errno == EMFILE, "the limit is reached");
  ExpectRefused(v, file.Get(), path, CannotOpen(path, "Too many open files"));
  for (int fd : taken) close(fd);
  // The checks at the process's exit (the leak checker's) need descriptors.
  setrlimit(RLIMIT_NOFILE, &before);
  v.ExpectResult(Open(file.Get(), path), platform::S_OK, "OpenFile once descriptors are free");
}

// Opens, and its bytes are no Ogg: nothing of the system to tell.
void NotOgg(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  const std::string path = WriteScratch("riff.ogm", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0});
  ExpectRefused(v, file.Get(), path, kPlain);
}

// A /proc file is a regular file of size 0 whose reads never end for some
// (and block for others): refused at once, never read.
void ProcFile(Verdict& v) {
  Module m;
  ComPtr<File> file = m.Create();
  for (const char* path : {"/proc/self/status", "/proc/self/mem", "/proc/kmsg"}) {
    const auto start = std::chrono::steady_clock::now();
    v.ExpectResult(Open(file.Get(), path), component::NORV_E_FILE_FORMAT, std::string("OpenFile of ") + path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    v.Expect(seconds < 2.0, std::string(path) + " took " + std::to_string(seconds) + " s");
  }
}

const Case kOpenFailures[] = {
    {"Missing", Missing},
    {"Directory", Directory},
    {"ThroughAFile", ThroughAFile},
    {"Unreadable", Unreadable},
    {"TooManyOpenFiles", TooManyOpenFiles},
    {"NotOgg", NotOgg},
    {"ProcFile", ProcFile, 20},
};

INSTANTIATE_TEST_SUITE_P(OpenFailures, Misuse, testing::ValuesIn(kOpenFailures), CaseName);

}  // namespace
}  // namespace misuse
