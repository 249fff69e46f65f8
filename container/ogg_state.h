// libogg's two states, each with one owner that sets it up and clears it:
// OggSync for the page synchroniser, StreamState for a logical stream.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <memory>
#include <new>

namespace container {

// A page synchroniser, set up when made and cleared when it goes.
// (ogg_sync_init allocates nothing: the buffer grows with ogg_sync_buffer,
// which says when it cannot.)
class OggSync {
 public:
  OggSync() { ogg_sync_init(&state); }
  ~OggSync() { ogg_sync_clear(&state); }
  OggSync(const OggSync&) = delete;
  OggSync& operator=(const OggSync&) = delete;

  ogg_sync_state* get() { return &state; }

 private:
  ogg_sync_state state;
};

struct StreamStateDeleter {
  void operator()(ogg_stream_state* state) const {
    if (state == nullptr) return;
    ogg_stream_clear(state);
    delete state;
  }
};

// A logical stream's state, owned; null where it could not be made.
using StreamState = std::unique_ptr<ogg_stream_state, StreamStateDeleter>;

// A stream state for this serial number; null when there is no memory for
// it (ogg_stream_init allocates its buffers).
inline StreamState NewStreamState(int32_t serial) {
  StreamState state(new (std::nothrow) ogg_stream_state);
  if (!state) return nullptr;
  // A failed init has cleared the state already; clearing again is harmless.
  if (ogg_stream_init(state.get(), static_cast<int>(serial)) != 0) return nullptr;
  return state;
}

}  // namespace container
