// The entry points of NorvExport.so, the module that writes a video stream
// into an AVI file with libavformat's avi muxer (OpenDML, RIFF AVIX parts,
// once the file passes 1 GiB). ogmread loads it with dlopen only for
// `video --compressed`, so that no other command brings FFmpeg in; these
// plain C functions are all it exports.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

struct NorvAviVideo {
  uint32_t fourCC;      // the stream's FourCC, first character in the low byte
  int32_t width;
  int32_t height;
  int32_t bitCount;
  int32_t rateNumerator;    // frames per second as a fraction
  int32_t rateDenominator;
};

struct NorvAviWriter;

// Creates path and writes the AVI header for one video stream; null with a
// message in error (of errorSize bytes) when it cannot.
typedef NorvAviWriter* (*NorvAviOpenFunction)(const char* path, const NorvAviVideo* video, char* error,
                                              size_t errorSize);
// Writes the next frame's chunk: size 0 writes an empty chunk, a frame the
// encoder dropped, so that every later frame keeps its place. 0 on
// success.
typedef int (*NorvAviWriteFunction)(NorvAviWriter* writer, const uint8_t* data, size_t size, int keyframe,
                                    char* error, size_t errorSize);
// Writes the index and the headers' counts and closes the file; the writer
// is gone afterwards whatever happened. 0 on success.
typedef int (*NorvAviCloseFunction)(NorvAviWriter* writer, char* error, size_t errorSize);

NorvAviWriter* NorvAviOpen(const char* path, const NorvAviVideo* video, char* error, size_t errorSize);
int NorvAviWrite(NorvAviWriter* writer, const uint8_t* data, size_t size, int keyframe, char* error,
                 size_t errorSize);
int NorvAviClose(NorvAviWriter* writer, char* error, size_t errorSize);

}  // extern "C"

// The module's file name, installed beside NorvHostMedia.so.
inline constexpr char kExportModuleFileName[] = "NorvExport.so";
