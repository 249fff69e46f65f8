// Runs the built ogmread (OGMREAD_PATH) and keeps what it printed.
#pragma once

#include <string>
#include <vector>

#include "media_oracles.h"
#include "scratch_dir.h"

namespace clitest {

struct Outcome {
  // Starts at -1 so that an Outcome no run has filled in cannot pass for exit code 0.
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline Outcome RunOgmreadIn(const std::filesystem::path& scratch, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {OGMREAD_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // The name is fixed, so runs that overlap in time need different scratch folders to keep their
  // stderr apart.
  const std::string errPath = (scratch / "stderr.txt").string();
  const media::CommandResult r = media::Run(argv, false, errPath);
  return Outcome{r.exitCode, r.out, media::ReadWholeFile(errPath)};
}

}  // namespace clitest
