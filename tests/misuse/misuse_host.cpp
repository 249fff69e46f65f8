#include "tests/misuse/misuse_host.h"

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"

namespace misuse {

void Verdict::ExpectResult(HRESULT got, HRESULT want, const std::string& what) {
  if (got == want) return;
  char text[64];
  std::snprintf(text, sizeof text, ": 0x%08X, not 0x%08X", static_cast<uint32_t>(got), static_cast<uint32_t>(want));
  failures.push_back(what + text);
}

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::vector<std::string> RunInChild(const Case& c) {
  int channel[2];
  if (pipe(channel) != 0) return {"no pipe"};
  // The case's files go to a directory the parent makes and removes.
  ScratchDir();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {"no fork"};
  if (pid == 0) {
    close(channel[0]);
    Verdict v;
    try {
      c.body(v);
    } catch (const std::exception& e) {
      v.Expect(false, std::string("exception: ") + e.what());
    } catch (...) {
      v.Expect(false, "an exception");
    }
    std::string report;
    for (const std::string& f : v.Failures()) report += f + "\n";
    WriteAll(channel[1], report);
    close(channel[1]);
    // A normal exit: the sanitizers' checks at exit (leaks, races) run and
    // set the exit code, and so do the module's and the platform's own
    // clean-ups.
    std::exit(v.Failures().empty() ? 0 : 1);
  }
  close(channel[1]);
  std::string report;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.timeLimitSeconds);
  bool hung = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    pollfd p{channel[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0) continue;
    if (ready == 0) continue;
    char buffer[4096];
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  if (hung) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    RemoveScratchDir();
    return {"hung: still running after " + std::to_string(c.timeLimitSeconds) + " s"};
  }
  // The report is in; the child still runs its clean-up at exit.
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      RemoveScratchDir();
      return {"hung at exit"};
    }
    usleep(2000);
  }
  RemoveScratchDir();
  std::vector<std::string> failures;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) failures.push_back(line);
  if (WIFSIGNALED(status)) {
    failures.push_back("crashed: signal " + std::to_string(WTERMSIG(status)));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && failures.empty()) {
    failures.push_back("exit code " + std::to_string(WEXITSTATUS(status)) + " (a sanitizer's report?)");
  }
  return failures;
}

// ------------------------------------------------------------ the module

Module::Module() {
  hostmedia::RegisterHostMedia();
  handle = dlopen(NORV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return;
  auto get = reinterpret_cast<component::DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  if (get == nullptr ||
      platform::FAILED(get(&component::CLSID_OGMFile3, &platform::IID_IClassFactory, factory.PutVoid()))) {
    factory.Reset();
  }
}

Module::~Module() { Unload(); }

void Module::Unload() {
  factory.Reset();
  if (handle != nullptr) dlclose(handle);
  handle = nullptr;
}

ComPtr<File> Module::Create() {
  ComPtr<File> file;
  if (!factory || platform::FAILED(factory->CreateInstance(nullptr, component::IID_INorvVideoFileTemplate,
                                                           file.PutVoid()))) {
    file.Reset();
  }
  return file;
}

platform::IClassFactory* Module::Factory() { return factory.Get(); }

namespace {
HRESULT CallExport(void* handle, const char* name) {
  if (handle == nullptr) return platform::E_FAIL;
  auto f = reinterpret_cast<HRESULT (*)()>(dlsym(handle, name));
  return f != nullptr ? f() : platform::E_FAIL;
}
}  // namespace

HRESULT Module::CanUnloadNow() { return CallExport(handle, "DllCanUnloadNow"); }
HRESULT Module::Register() { return CallExport(handle, "DllRegisterServer"); }
HRESULT Module::Unregister() { return CallExport(handle, "DllUnregisterServer"); }

// ------------------------------------------------------------ the sink

ComPtr<Sink> Sink::Make(Handler handler) {
  ComPtr<Sink> s;
  s.Attach(new Sink(std::move(handler)));
  s->AddRef();
  return s;
}

HRESULT Sink::QueryInterface(platform::REFIID iid, void** object) {
  if (object == nullptr) return platform::E_POINTER;
  if (iid == platform::IID_IUnknown || iid == platform::IID_IDispatch || iid == component::DIID__IOGMFile3Events) {
    *object = static_cast<platform::IDispatch*>(this);
    AddRef();
    return platform::S_OK;
  }
  *object = nullptr;
  return platform::E_NOINTERFACE;
}

uint32_t Sink::AddRef() { return refs.Increment(); }

uint32_t Sink::Release() {
  const uint32_t n = refs.Decrement();
  if (n == 0) delete this;
  return n;
}

HRESULT Sink::GetTypeInfoCount(uint32_t* count) {
  if (count == nullptr) return platform::E_POINTER;
  *count = 0;
  return platform::S_OK;
}

HRESULT Sink::GetTypeInfo(uint32_t, platform::LCID, platform::ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return platform::E_NOTIMPL;
}

HRESULT Sink::GetIDsOfNames(platform::REFIID, const platform::WCHAR**, uint32_t, platform::LCID, platform::DISPID*) {
  return platform::E_NOTIMPL;
}

HRESULT Sink::Invoke(platform::DISPID member, platform::REFIID, platform::LCID, uint16_t, platform::DISPPARAMS* params,
                     platform::VARIANT*, platform::EXCEPINFO*, uint32_t*) {
  if (member != component::dispid::kProcessVideoFile) return platform::DISP_E_MEMBERNOTFOUND;
  if (params == nullptr || params->cArgs != 3) return platform::DISP_E_BADPARAMCOUNT;
  const int32_t percent = params->rgvarg[1].lVal;
  percents.push_back(percent);
  if (handler) handler(percent, params->rgvarg[0].piVal);
  return platform::S_OK;
}

uint32_t Connect(File* file, platform::IUnknown* sink) {
  ComPtr<platform::IConnectionPointContainer> container;
  if (platform::FAILED(file->QueryInterface(platform::IID_IConnectionPointContainer, container.PutVoid()))) return 0;
  ComPtr<platform::IConnectionPoint> point;
  if (platform::FAILED(container->FindConnectionPoint(component::DIID__IOGMFile3Events, point.Put()))) return 0;
  uint32_t cookie = 0;
  if (platform::FAILED(point->Advise(sink, &cookie))) return 0;
  return cookie;
}

void Disconnect(File* file, uint32_t cookie) {
  ComPtr<platform::IConnectionPointContainer> container;
  if (platform::FAILED(file->QueryInterface(platform::IID_IConnectionPointContainer, container.PutVoid()))) return;
  ComPtr<platform::IConnectionPoint> point;
  if (platform::SUCCEEDED(container->FindConnectionPoint(component::DIID__IOGMFile3Events, point.Put()))) {
    point->Unadvise(cookie);
  }
}

HRESULT Open(File* file, const std::string& path) {
  platform::BStr name(platform::WideFromUtf8(path));
  return file->OpenFile(name.Get());
}

HRESULT OpenWide(File* file, const std::u16string& name) {
  platform::BStr b;
  b.Attach(platform::SysAllocStringLen(name.data(), static_cast<uint32_t>(name.size())));
  return file->OpenFile(b.Get());
}

// ------------------------------------------------------------ fixtures

Bytes MediaFile(int frames, int texts) {
  using namespace testsupport;
  constexpr uint32_t kVideo = 1, kAudio = 2;
  OggFileBuilder b;
  b.Page(kVideo, 0, {OgmHeaderPacket(OgmVideo("", 400000, 8, 8))});
  b.Page(kAudio, 0, {OgmHeaderPacket(OgmAudio("0001", 8000, 1, 16000))});
  for (int t = 0; t < texts; ++t) b.Page(static_cast<uint32_t>(100 + t), 0, {OgmHeaderPacket(OgmText())});
  b.Page(kVideo, 0, {OgmCommentPacket()});
  b.Page(kAudio, 0, {OgmCommentPacket()});
  for (int t = 0; t < texts; ++t) b.Page(static_cast<uint32_t>(100 + t), 0, {OgmCommentPacket()});
  for (int f = 0; f < frames; ++f) {
    const bool last = f == frames - 1;
    b.Page(kVideo, f + 1, {OgmDataPacket(Filler(8 * 8 * 3, static_cast<uint8_t>(f)), true)},
           last ? EndOfStream() : PageOptions{});
    // 40 ms of audio a frame: 320 samples of 2 bytes.
    b.Page(kAudio, (f + 1) * 320, {OgmDataPacket(Filler(640, static_cast<uint8_t>(f)), true)},
           last ? EndOfStream() : PageOptions{});
  }
  for (int t = 0; t < texts; ++t) {
    const Bytes text = {'c', 'u', 'e'};
    b.Page(static_cast<uint32_t>(100 + t), 40, {OgmDataPacket(text, true, 2, 500)}, EndOfStream());
  }
  return b.File();
}

Bytes AudioOnlyFile(int seconds) {
  using namespace testsupport;
  OggFileBuilder b;
  b.Page(2, 0, {OgmHeaderPacket(OgmAudio("0001", 8000, 1, 16000))});
  b.Page(2, 0, {OgmCommentPacket()});
  // A page a second: 8000 samples of 2 bytes, in packets of 4000 bytes.
  for (int s = 1; s <= seconds; ++s) {
    b.Page(2, s * 8000,
           {OgmDataPacket(Filler(4000, 1), true), OgmDataPacket(Filler(4000, 2), true),
            OgmDataPacket(Filler(4000, 3), true), OgmDataPacket(Filler(4000, 4), true)},
           s == seconds ? EndOfStream() : PageOptions{});
  }
  return b.File();
}

namespace {
std::string scratchDir;
}  // namespace

void RemoveScratchDir() {
  if (scratchDir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(scratchDir, ignored);
  scratchDir.clear();
}

std::string ScratchDir() {
  std::string& dir = scratchDir;
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] != 0) ? tmp : "/tmp";
    std::string pattern = base + "/norv-misuse-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) != nullptr) dir = name.data();
  }
  return dir;
}

std::string WriteScratch(const std::string& name, const Bytes& bytes) {
  const std::string path = ScratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// ------------------------------------------------------------ figures

namespace {
int CountEntries(const char* dir) {
  DIR* d = opendir(dir);
  if (d == nullptr) return -1;
  int n = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n;
}
}  // namespace

int OpenDescriptors() {
  // The directory's own descriptor is among them.
  return CountEntries("/proc/self/fd") - 1;
}

int Threads() { return CountEntries("/proc/self/task"); }

int64_t PeakResidentKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

double Get(File* f, HRESULT (File::*getter)(double*)) {
  double v = -12345.0;
  (f->*getter)(&v);
  return v;
}

int32_t Get(File* f, HRESULT (File::*getter)(int32_t*)) {
  int32_t v = -12345;
  (f->*getter)(&v);
  return v;
}

int32_t VideoFormatWidth(File* f) {
  ComPtr<IUnknown> object;
  if (platform::FAILED(f->get_videoFormat(object.Put())) || !object) return -1;
  ComPtr<host::VideoFormatInfo> info;
  if (platform::FAILED(object->QueryInterface(host::IID_VideoFormatInfo, info.PutVoid())) || !info) return -1;
  int32_t w = -1;
  info->GetWidth(&w);
  return w;
}

bool HasErrorInfo() {
  ComPtr<platform::IErrorInfo> info;
  const bool present = platform::GetErrorInfo(0, info.Put()) == platform::S_OK && info;
  if (present) platform::SetErrorInfo(0, info.Get());
  return present;
}

std::string ErrorDescription() {
  ComPtr<platform::IErrorInfo> info;
  if (platform::GetErrorInfo(0, info.Put()) != platform::S_OK || !info) return {};
  platform::SetErrorInfo(0, info.Get());
  platform::BSTR text = nullptr;
  info->GetDescription(&text);
  const std::string description = platform::Utf8FromBstr(text);
  platform::SysFreeString(text);
  return description;
}

}  // namespace misuse
