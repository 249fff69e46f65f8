#include "tests/misuse/misuse_host.h"

namespace misuse {

TEST_P(Misuse, Case) {
  const std::vector<std::string> failures = RunInChild(GetParam());
  std::string text;
  for (const std::string& f : failures) text += "\n  " + f;
  EXPECT_TRUE(failures.empty()) << GetParam().name << ":" << text;
}

}  // namespace misuse
