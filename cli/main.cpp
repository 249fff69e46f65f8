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

}  // namespace

// Declares the commands, parses, checks the input file, then runs the one command chosen. CLI11
// writes into the variables bound below while parsing, so they must be declared at this level and
// outlive app.parse.
int main(int argc, char** argv) {
  CLI::App app{"ogmread: read Ogg Media (OGM) and Ogg Vorbis/Theora files through the NorvOGMFile3 component"};
  // Exactly one command is required; the dispatch at the end relies on it.
  app.require_subcommand(1);
  cli::CommonOptions common;

  std::string infoFile;
  bool infoJson = false;
  CLI::App* info = app.add_subcommand("info", "Show the tracks, formats and durations of a file");
  info->add_option("FILE", infoFile, "the Ogg or OGM file")->required();
  info->add_flag("--json", infoJson, "print one JSON object");
  AddQuiet(info, &common);

  std::string framesFile;
  cli::FramesOptions frames;
  CLI::App* framesCmd = app.add_subcommand("frames", "Write frames as PNG files named by their time");
  framesCmd->add_option("FILE", framesFile, "the Ogg or OGM file")->required();
  framesCmd->add_option("-o,--output", frames.outDir, "folder for the PNG files (made when missing)")->required();
  // The list is split at the commas before the check runs, so each time is validated by itself.
  CLI::Option* at = framesCmd->add_option("--at", frames.at, "times in milliseconds, e.g. --at 0,1500,4000")
                        ->delimiter(',')
                        ->check(kMilliseconds);
  // Unlike the times, which may be 0, a step of 0 is refused. CLI11 records an exclusion on both
  // options, so stating it here also covers --at.
  framesCmd->add_option("--every", frames.every, "a frame every MS milliseconds (default 1000)")
      ->check(CLI::PositiveNumber)
      ->excludes(at);
  AddSubtitles(framesCmd, &frames.subtitles);
  AddQuiet(framesCmd, &common);

  std::string thumbsFile;
  std::string grid = "4x4";
  cli::ThumbsOptions thumbs;
  CLI::App* thumbsCmd =
      app.add_subcommand("thumbs", "Write a contact sheet of evenly spaced frames with their times");
  thumbsCmd->add_option("FILE", thumbsFile, "the Ogg or OGM file")->required();
  thumbsCmd->add_option("-o,--output", thumbs.out, "the PNG file to write")->required();
  thumbsCmd->add_option("--grid", grid, "columns x rows, each 1 to 32 (default 4x4)")
      ->check([](const std::string& v) -> std::string {
        int32_t c = 0;
        int32_t r = 0;
        return cli::ParseGrid(v, &c, &r) ? "" : "must be COLUMNSxROWS, e.g. 4x4, each 1 to 32";
      });
  thumbsCmd->add_option("--width", thumbs.width, "width of each picture in pixels (default 160)")
      ->check(CLI::Range(16, 4096));
  AddSubtitles(thumbsCmd, &thumbs.subtitles);
  AddQuiet(thumbsCmd, &common);

  std::string videoFile;
  cli::VideoOptions video;
  bool y4m = false;
  CLI::App* videoCmd = app.add_subcommand("video", "Write the decoded video as Y4M, or an MD5 line per frame");
  videoCmd->add_option("FILE", videoFile, "the Ogg or OGM file")->required();
  videoCmd->add_option("--start", video.start, "start at MS milliseconds")->check(kMilliseconds);
  videoCmd->add_option("--count", video.count, "at most N frames")->check(CLI::Range(int64_t{0}, INT64_MAX));
  // Only the option object matters later, for --md5 and --compressed to exclude. The choice
  // between Y4M and MD5 reaches RunVideo through video.md5.
  CLI::Option* y4mFlag = videoCmd->add_flag("--y4m", y4m, "raw YUV4MPEG2 (I420) on standard output (the default)");
  videoCmd->add_flag("--md5", video.md5, "one line per frame: start ms, duration ms, MD5 of the picture bytes")
      ->excludes(y4mFlag);
  AddSubtitles(videoCmd, &video.subtitles);
  // AddSubtitles returns nothing, so the option is looked up by name for --compressed to exclude
  // it.
  CLI::Option* videoSubtitles = videoCmd->get_option("--subtitles");
  AddQuiet(videoCmd, &common);
  bool videoCompressed = false;
  std::string videoOut;
  CLI::Option* videoOutOption =
      videoCmd->add_option("-o,--output", videoOut, "with --compressed: the AVI file to write");
  // The options that shape decoded output are refused here, because ExportCompressedVideo is given
  // only the two file names. Options excluded by name must already have been added, as CLI11 looks
  // them up at once and throws when one is not found.
  videoCmd
      ->add_flag("--compressed", videoCompressed,
                 "write the compressed video stream as an AVI file (-o) instead of decoding it")
      ->excludes(y4mFlag)
      ->excludes("--md5")
      ->excludes("--start")
      ->excludes("--count")
      ->excludes(videoSubtitles)
      ->needs(videoOutOption);
  // A need works in one direction only in CLI11, so this second one is what refuses -o without
  // --compressed.
  videoOutOption->needs("--compressed");

  std::string audioFile;
  cli::AudioOptions audio;
  bool audioCompressed = false;
  CLI::App* audioCmd = app.add_subcommand("audio", "Write an audio track as WAV, or its compressed stream");
  audioCmd->add_option("FILE", audioFile, "the Ogg or OGM file")->required();
  audioCmd->add_option("--track", audio.track, "audio track number, from 0 (as `info` lists them)");
  CLI::Option* start =
      audioCmd->add_option("--start", audio.start, "start at MS milliseconds")->check(kMilliseconds);
  CLI::Option* duration =
      audioCmd->add_option("--duration", audio.duration, "at most MS milliseconds")->check(kMilliseconds);
  // --track stays allowed because ExportCompressedAudio takes it. The start and duration are not
  // passed to it, so they are refused rather than silently dropped.
  audioCmd
      ->add_flag("--compressed", audioCompressed,
                 "write the compressed stream (an Ogg Vorbis file for Vorbis tracks) instead of WAV")
      ->excludes(start)
      ->excludes(duration);
  audioCmd->add_option("-o,--output", audio.out, "output file, - for stdout")->required();
  AddQuiet(audioCmd, &common);

  std::string subsFile;
  std::string subsOut;
  int32_t subsTrack = 0;
  CLI::App* subs = app.add_subcommand("subs", "Write a text track as SRT");
  subs->add_option("FILE", subsFile, "the OGM file")->required();
  subs->add_option("--track", subsTrack, "text track number, from 0 (as `info` lists them)");
  // Not required, unlike the other outputs of this kind: subsOut stays empty when the option is
  // missing and is passed on that way.
  subs->add_option("-o,--output", subsOut, "output .srt file; stdout when not given");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help as well; exit prints the help or the error and returns 0 for help.
    // Its various error codes are folded into the single kExitUsage.
    const int code = app.exit(e);
    return code == 0 ? cli::kExitOk : cli::kExitUsage;
  }
  cli::InstallInterruptHandler();

  // Every command reads one FILE: one that cannot be read is told as the
  // system tells it, before the component is asked.
  for (const auto& [command, file] : {std::pair{info, &infoFile}, std::pair{framesCmd, &framesFile},
                                      std::pair{thumbsCmd, &thumbsFile}, std::pair{videoCmd, &videoFile},
                                      std::pair{audioCmd, &audioFile}, std::pair{subs, &subsFile}}) {
    // Only the chosen command has a file name filled in; checking the others would report an empty
    // path.
    if (!command->parsed()) continue;
    const std::string problem = cli::InputFileProblem(*file);
    // Wrapped as a failed export, so that Report prints it in the usual form and returns
    // kExitFailure.
    if (!problem.empty()) return Report(*file, cli::ExportResult{false, problem, 0, false});
  }

  if (info->parsed()) return cli::RunInfo(infoFile, infoJson, common);
  if (framesCmd->parsed()) return cli::RunFrames(framesFile, frames, common);
  if (thumbsCmd->parsed()) {
    // The result can be ignored: the option's check has already passed the same text through
    // ParseGrid, and without --grid the text is the 4x4 set above.
    cli::ParseGrid(grid, &thumbs.columns, &thumbs.rows);
    return cli::RunThumbs(thumbsFile, thumbs, common);
  }
  if (videoCmd->parsed()) {
    // The Export functions return a result that Report turns into an exit code, while the Run
    // functions return the exit code themselves.
    if (videoCompressed) return Report(videoFile, cli::ExportCompressedVideo(videoFile, videoOut));
    return cli::RunVideo(videoFile, video, common);
  }
  if (audioCmd->parsed()) {
    if (audioCompressed) return Report(audioFile, cli::ExportCompressedAudio(audioFile, audio.track, audio.out));
    return cli::RunDecodedAudio(audioFile, audio, common);
  }
  if (subs->parsed()) return Report(subsFile, cli::ExportSubtitles(subsFile, subsTrack, subsOut));
  // Not expected to be reached, since a command line without a command already fails in parse.
  return cli::kExitUsage;
}
