// ogmread: looks inside Ogg Media and Ogg Vorbis/Theora files.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/container_source.h"
#include "cli/media_info.h"
#include "cli/track_export.h"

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

int Report(const std::string& file, const cli::ExportResult& r) {
  if (r.ok) return 0;
  std::fprintf(stderr, "ogmread: %s: %s\n", file.c_str(), r.message.c_str());
  return 1;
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

  std::string audioFile;
  std::string audioOut;
  int32_t audioTrack = 0;
  bool audioCompressed = false;
  CLI::App* audio = app.add_subcommand("audio", "Write an audio track");
  audio->add_option("FILE", audioFile, "the Ogg or OGM file")->required();
  audio->add_option("--track", audioTrack, "audio track number, from 0 (as `info` lists them)");
  audio->add_flag("--compressed", audioCompressed,
                  "write the compressed stream (an Ogg Vorbis file for Vorbis tracks)")
      ->required();
  audio->add_option("-o,--output", audioOut, "output file, - for stdout")->required();

  std::string subsFile;
  std::string subsOut;
  int32_t subsTrack = 0;
  CLI::App* subs = app.add_subcommand("subs", "Write a text track as SRT");
  subs->add_option("FILE", subsFile, "the OGM file")->required();
  subs->add_option("--track", subsTrack, "text track number, from 0 (as `info` lists them)");
  subs->add_option("-o,--output", subsOut, "output .srt file; stdout when not given");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  if (info->parsed()) return RunInfo(infoFile, infoJson);
  if (audio->parsed()) {
    return Report(audioFile, cli::ExportCompressedAudio(audioFile, audioTrack, audioOut));
  }
  if (subs->parsed()) return Report(subsFile, cli::ExportSubtitles(subsFile, subsTrack, subsOut));
  return 2;
}
