// Classes served by a module: nothing loads at registration, the module
// loads at the first request, once for all its classes, and a module that
// cannot serve says why.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "norvogmfile3/class_registry.h"
#include "platform/error_info.h"
#include "tests/platform/server_module_ids.h"

namespace platform {
namespace {

using platform_test::kOtherServedClass;
using platform_test::kRefusedClass;
using platform_test::kServedClass;

namespace fs = std::filesystem;

// A folder of this test's own, so that the copies of the module in it are
// loaded by nobody else.
class ServerModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("norv-server-module-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (const CLSID& c : {kServedClass, kOtherServedClass, kRefusedClass}) RevokeClassObject(c);
    fs::remove_all(dir_);
  }

  std::string CopyOfModule(const std::string& name) {
    const fs::path to = dir_ / name;
    fs::copy_file(NORV_TEST_SERVER_MODULE, to, fs::copy_options::overwrite_existing);
    return to.string();
  }

  fs::path dir_;
};

bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

int FactoriesAsked(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  auto asked = reinterpret_cast<int (*)()>(dlsym(handle, "TestModuleFactoriesAsked"));
  const int n = asked != nullptr ? asked() : -1;
  dlclose(handle);
  return n;
}

std::string TakeErrorDescription() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return "<none>";
  BStr text;
  info->GetDescription(text.Put());
  return text.Utf8();
}

HRESULT Create(REFCLSID clsid, ComPtr<IUnknown>* object) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object->PutVoid());
}

TEST_F(ServerModuleTest, LoadsAtTheFirstRequestOnceForAllItsClasses) {
  const std::string path = CopyOfModule("served.so");
  ASSERT_EQ(RegisterClassModule(kServedClass, path.c_str()), S_OK);
  ASSERT_EQ(RegisterClassModule(kOtherServedClass, path.c_str()), S_OK);
  EXPECT_FALSE(IsLoaded(path)) << "registering loaded the module";

  ComPtr<IUnknown> a, b, c;
  ASSERT_EQ(Create(kServedClass, &a), S_OK);
  EXPECT_TRUE(a);
  EXPECT_TRUE(IsLoaded(path));
  ASSERT_EQ(Create(kServedClass, &b), S_OK);
  ASSERT_EQ(Create(kOtherServedClass, &c), S_OK);
  EXPECT_NE(a.Get(), b.Get());
  // One factory a class; the second object of a class comes from the kept one.
  EXPECT_EQ(FactoriesAsked(path), 2);
}

// Many threads asking for the class at once, the module not loaded yet: each
// gets its object, and the registry keeps one of the factories they were
// handed.
TEST_F(ServerModuleTest, ThreadsAskingAtOnceAllGetTheirObjects) {
  const std::string path = CopyOfModule("raced.so");
  ASSERT_EQ(RegisterClassModule(kServedClass, path.c_str()), S_OK);
  constexpr int kThreads = 16;
  std::atomic<int> ready{0};
  std::vector<HRESULT> results(kThreads, E_FAIL);
  std::vector<int> got(kThreads, 0);  // not vector<bool>: one element a thread
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      ComPtr<IUnknown> object;
      results[i] = Create(kServedClass, &object);
      got[i] = object ? 1 : 0;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], S_OK) << "thread " << i;
    EXPECT_EQ(got[i], 1) << "thread " << i;
  }
  const int asked = FactoriesAsked(path);
  EXPECT_GE(asked, 1);
  EXPECT_LE(asked, kThreads);
  // Afterwards the kept factory serves: the module is asked no more.
  ComPtr<IUnknown> later;
  ASSERT_EQ(Create(kServedClass, &later), S_OK);
  EXPECT_EQ(FactoriesAsked(path), asked);
}

struct FailureCase {
  const char* name;
  const char* module;  // its path
  CLSID clsid;
  HRESULT expected;
  const char* told;  // in the error information; null: the module's own answer, nothing told
};

class ServerModuleFailure : public ServerModuleTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ServerModuleFailure, FailsWithItsReasonEveryTime) {
  const FailureCase& c = GetParam();
  ASSERT_EQ(RegisterClassModule(c.clsid, c.module), S_OK);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SetErrorInfo(0, nullptr);
    ComPtr<IUnknown> object;
    EXPECT_EQ(Create(c.clsid, &object), c.expected) << "attempt " << attempt;
    EXPECT_FALSE(object);
    const std::string told = TakeErrorDescription();
    if (c.told != nullptr) {
      EXPECT_NE(told.find(c.told), std::string::npos) << told;
    } else {
      EXPECT_EQ(told, "<none>");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ServerModuleFailure,
    testing::Values(FailureCase{"Missing", "/nonexistent/norv/served.so", kServedClass, CO_E_DLLNOTFOUND,
                                "/nonexistent/norv/served.so"},
                    FailureCase{"NotAModule", __FILE__, kServedClass, CO_E_DLLNOTFOUND, "invalid ELF header"},
                    FailureCase{"NoEntryPoint", NORV_TEST_NO_ENTRY_MODULE, kServedClass, CO_E_ERRORINDLL,
                                "DllGetClassObject"},
                    FailureCase{"ClassRefused", NORV_TEST_SERVER_MODULE, kRefusedClass,
                                CLASS_E_CLASSNOTAVAILABLE, nullptr}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

TEST_F(ServerModuleTest, AModuleThatTurnsUpLaterIsLoadedThen) {
  const std::string path = (dir_ / "late.so").string();
  ASSERT_EQ(RegisterClassModule(kServedClass, path.c_str()), S_OK);
  ComPtr<IUnknown> object;
  ASSERT_EQ(Create(kServedClass, &object), CO_E_DLLNOTFOUND);
  CopyOfModule("late.so");
  EXPECT_EQ(Create(kServedClass, &object), S_OK);
  EXPECT_TRUE(object);
}

}  // namespace
}  // namespace platform
