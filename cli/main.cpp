// ogmread: looks inside Ogg Media and Ogg Vorbis/Theora files, through the
// NorvOGMFile3 component as a host application uses it.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "cli/commands.h"
#include "cli/component_session.h"
#include "cli/input_file.h"
#include "cli/track_export.h"

namespace {

// Turns an export's result into the exit code. Messages go to standard error, because standard
// output may be carrying the exported data. Interruption is tested before ok, so it keeps its own
// exit code whatever ok says.
int Report(const std::string& file, const cli::ExportResult& r) {
  if (r.interrupted) {
    std::fprintf(stderr, "ogmread: %s: interrupted\n", file.c_str());
    return cli::kExitInterrupted;
  }
  if (r.ok) return cli::kExitOk;
  std::fprintf(stderr, "ogmread: %s: %s\n", file.c_str(), r.message.c_str());
  return cli::kExitFailure;
}

// Each command that calls this gets its own flag, all bound to the same CommonOptions; that works
// because one run parses a single command.
void AddQuiet(CLI::App* command, cli::CommonOptions* common) {
  command->add_flag("-q,--quiet", common->quiet, "no progress bar while the file opens");
}

// --subtitles on|off|N
void AddSubtitles(CLI::App* command, cli::SubtitleChoice* choice) {
  command
      ->add_option("--subtitles", choice->value,
                   "on (the first text track, the default), off, or a text track number from 0")
      ->check([](const std::string& v) -> std::string {
        if (v == "on" || v == "off") return "";
        // Nine digits at most keep the number within 32 bits, as 999999999 is below 2147483647.
        // Whether such a track exists cannot be told yet, since no file is open.
        if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) {
          return "must be on, off or a text track number";
        }
        return "";
      });
}

// Milliseconds: a finite number, 0 or more.
const CLI::Validator kMilliseconds(
    [](std::string& v) -> std::string {
      char* end = nullptr;
      const double x = std::strtod(v.c_str(), &end);
      // strtod stops at the first character it cannot use, so a nonzero *end refuses trailing text
      // such as 10ms. Empty text also ends at a zero byte and needs its own test. strtod accepts
      // nan and inf, which isfinite then refuses.
      if (v.empty() || *end != 0 || !std::isfinite(x) || x < 0) return "must be milliseconds, 0 or more, not \"" + v + "\"";
      return "";
    },
    "MS");

// Each command's FILE and options, as the command line sets them, and the
// subcommand that parsed them.
struct Commands {
  cli::CommonOptions common;

  CLI::App* info = nullptr;
  std::string infoFile;
  bool infoJson = false;

  CLI::App* frames = nullptr;
  std::string framesFile;
  cli::FramesOptions framesOptions;

  CLI::App* thumbs = nullptr;
  std::string thumbsFile;
  std::string grid = "4x4";
  cli::ThumbsOptions thumbsOptions;

  CLI::App* video = nullptr;
  std::string videoFile;
  cli::VideoOptions videoOptions;
  bool y4m = false;
  bool videoCompressed = false;
  std::string videoOut;

  CLI::App* audio = nullptr;
  std::string audioFile;
  cli::AudioOptions audioOptions;
  bool audioCompressed = false;

  CLI::App* subs = nullptr;
  std::string subsFile;
  std::string subsOut;
  int32_t subsTrack = 0;
};

void AddInfo(CLI::App& app, Commands& c) {
  c.info = app.add_subcommand("info", "Show the tracks, formats and durations of a file");
  c.info->add_option("FILE", c.infoFile, "the Ogg or OGM file")->required();
  c.info->add_flag("--json", c.infoJson, "print one JSON object");
  AddQuiet(c.info, &c.common);
}

void AddFrames(CLI::App& app, Commands& c) {
  cli::FramesOptions& frames = c.framesOptions;
  c.frames = app.add_subcommand("frames", "Write frames as PNG files named by their time");
  c.frames->add_option("FILE", c.framesFile, "the Ogg or OGM file")->required();
  c.frames->add_option("-o,--output", frames.outDir, "folder for the PNG files (made when missing)")->required();
  CLI::Option* at = c.frames->add_option("--at", frames.at, "times in milliseconds, e.g. --at 0,1500,4000")
                        ->delimiter(',')
                        ->check(kMilliseconds);
  c.frames->add_option("--every", frames.every, "a frame every MS milliseconds (default 1000)")
      ->check(CLI::PositiveNumber)
      ->excludes(at);
  AddSubtitles(c.frames, &frames.subtitles);
  AddQuiet(c.frames, &c.common);
}

void AddThumbs(CLI::App& app, Commands& c) {
  cli::ThumbsOptions& thumbs = c.thumbsOptions;
  c.thumbs = app.add_subcommand("thumbs", "Write a contact sheet of evenly spaced frames with their times");
  c.thumbs->add_option("FILE", c.thumbsFile, "the Ogg or OGM file")->required();
  c.thumbs->add_option("-o,--output", thumbs.out, "the PNG file to write")->required();
  c.thumbs->add_option("--grid", c.grid, "columns x rows, each 1 to 32 (default 4x4)")
      ->check([](const std::string& v) -> std::string {
        int32_t columns = 0;
        int32_t rows = 0;
        return cli::ParseGrid(v, &columns, &rows) ? "" : "must be COLUMNSxROWS, e.g. 4x4, each 1 to 32";
      });
  c.thumbs->add_option("--width", thumbs.width, "width of each picture in pixels (default 160)")
      ->check(CLI::Range(16, 4096));
  AddSubtitles(c.thumbs, &thumbs.subtitles);
  AddQuiet(c.thumbs, &c.common);
}

void AddVideo(CLI::App& app, Commands& c) {
  cli::VideoOptions& video = c.videoOptions;
  CLI::App* videoCmd = c.video =
      app.add_subcommand("video", "Write the decoded video as Y4M, or an MD5 line per frame");
  videoCmd->add_option("FILE", c.videoFile, "the Ogg or OGM file")->required();
  videoCmd->add_option("--start", video.start, "start at MS milliseconds")->check(kMilliseconds);
  videoCmd->add_option("--count", video.count, "at most N frames")->check(CLI::Range(int64_t{0}, INT64_MAX));
  CLI::Option* y4mFlag = videoCmd->add_flag("--y4m", c.y4m, "raw YUV4MPEG2 (I420) on standard output (the default)");
  videoCmd->add_flag("--md5", video.md5, "one line per frame: start ms, duration ms, MD5 of the picture bytes")
      ->excludes(y4mFlag);
  AddSubtitles(videoCmd, &video.subtitles);
  CLI::Option* videoSubtitles = videoCmd->get_option("--subtitles");
  AddQuiet(videoCmd, &c.common);
  CLI::Option* videoOutOption =
      videoCmd->add_option("-o,--output", c.videoOut, "with --compressed: the AVI file to write");
  videoCmd
      ->add_flag("--compressed", c.videoCompressed,
                 "write the compressed video stream as an AVI file (-o) instead of decoding it")
      ->excludes(y4mFlag)
      ->excludes("--md5")
      ->excludes("--start")
      ->excludes("--count")
      ->excludes(videoSubtitles)
      ->needs(videoOutOption);
  videoOutOption->needs("--compressed");
}

void AddAudio(CLI::App& app, Commands& c) {
  cli::AudioOptions& audio = c.audioOptions;
  CLI::App* audioCmd = c.audio = app.add_subcommand("audio", "Write an audio track as WAV, or its compressed stream");
  audioCmd->add_option("FILE", c.audioFile, "the Ogg or OGM file")->required();
  audioCmd->add_option("--track", audio.track, "audio track number, from 0 (as `info` lists them)");
  CLI::Option* start =
      audioCmd->add_option("--start", audio.start, "start at MS milliseconds")->check(kMilliseconds);
  CLI::Option* duration =
      audioCmd->add_option("--duration", audio.duration, "at most MS milliseconds")->check(kMilliseconds);
  audioCmd
      ->add_flag("--compressed", c.audioCompressed,
                 "write the compressed stream (an Ogg Vorbis file for Vorbis tracks) instead of WAV")
      ->excludes(start)
      ->excludes(duration);
  audioCmd->add_option("-o,--output", audio.out, "output file, - for stdout")->required();
  AddQuiet(audioCmd, &c.common);
}

void AddSubs(CLI::App& app, Commands& c) {
  c.subs = app.add_subcommand("subs", "Write a text track as SRT");
  c.subs->add_option("FILE", c.subsFile, "the OGM file")->required();
  c.subs->add_option("--track", c.subsTrack, "text track number, from 0 (as `info` lists them)");
  c.subs->add_option("-o,--output", c.subsOut, "output .srt file; stdout when not given");
}

// Every command reads one FILE: one that cannot be read is told as the
// system tells it, before the component is asked. kExitOk when it can be.
int CheckInputFile(const Commands& c) {
  for (const auto& [command, file] : {std::pair{c.info, &c.infoFile}, std::pair{c.frames, &c.framesFile},
                                      std::pair{c.thumbs, &c.thumbsFile}, std::pair{c.video, &c.videoFile},
                                      std::pair{c.audio, &c.audioFile}, std::pair{c.subs, &c.subsFile}}) {
    if (!command->parsed()) continue;
    const std::string problem = cli::InputFileProblem(*file);
    if (!problem.empty()) return Report(*file, cli::ExportResult{false, problem, 0, false});
  }
  return cli::kExitOk;
}

// Runs the command the line named; its exit status.
int Run(Commands& c) {
  if (c.info->parsed()) return cli::RunInfo(c.infoFile, c.infoJson, c.common);
  if (c.frames->parsed()) return cli::RunFrames(c.framesFile, c.framesOptions, c.common);
  if (c.thumbs->parsed()) {
    cli::ParseGrid(c.grid, &c.thumbsOptions.columns, &c.thumbsOptions.rows);
    return cli::RunThumbs(c.thumbsFile, c.thumbsOptions, c.common);
  }
  if (c.video->parsed()) {
    if (c.videoCompressed) return Report(c.videoFile, cli::ExportCompressedVideo(c.videoFile, c.videoOut));
    return cli::RunVideo(c.videoFile, c.videoOptions, c.common);
  }
  if (c.audio->parsed()) {
    const cli::AudioOptions& audio = c.audioOptions;
    if (c.audioCompressed) {
      return Report(c.audioFile, cli::ExportCompressedAudio(c.audioFile, audio.track, audio.out));
    }
    return cli::RunDecodedAudio(c.audioFile, audio, c.common);
  }
  if (c.subs->parsed()) return Report(c.subsFile, cli::ExportSubtitles(c.subsFile, c.subsTrack, c.subsOut));
  return cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ogmread: read Ogg Media (OGM) and Ogg Vorbis/Theora files through the NorvOGMFile3 component"};
  app.require_subcommand(1);
  Commands commands;
  AddInfo(app, commands);
  AddFrames(app, commands);
  AddThumbs(app, commands);
  AddVideo(app, commands);
  AddAudio(app, commands);
  AddSubs(app, commands);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? cli::kExitOk : cli::kExitUsage;
  }
  cli::InstallInterruptHandler();

  const int unreadable = CheckInputFile(commands);
  if (unreadable != cli::kExitOk) return unreadable;
  return Run(commands);
}
