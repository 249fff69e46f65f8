# The video side of our host media implementation: samples and frames, the
# libavcodec video decoder and decompressor.
list(APPEND HOSTMEDIA_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/scaler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sample_base.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_frame.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/decoder_threads.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/video_decoder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture_pool.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/lavc_decompressor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture_converter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/register_video.cpp
)
