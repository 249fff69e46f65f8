// ogmread: looks inside Ogg Media and Ogg Vorbis/Theora files.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/container_source.h"
#include "cli/media_info.h"

namespace {

int RunInfo(const std::string& file, bool json) {
  const cli::OpenResult r = cli::ReadMediaInfo(file);
  if (!r.ok) {
    std::fprintf(stderr, "ogmread: %s: %s\n", file.c_str(), r.message.c_str());
    return 1;
  }
  const std::string out = json ? cli::InfoJson(r.info) : cli::InfoText(r.info);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ogmread: read Ogg Media (OGM) and Ogg Vorbis/Theora files"};
  app.require_subcommand(1);

  std::string infoFile;
  bool infoJson = false;
  CLI::App* info = app.add_subcommand("info", "Show the tracks, formats and durations of a file");
  info->add_option("FILE", infoFile, "the Ogg or OGM file")->required();
  info->add_flag("--json", infoJson, "print one JSON object");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  if (info->parsed()) return RunInfo(infoFile, infoJson);
  return 2;
}
