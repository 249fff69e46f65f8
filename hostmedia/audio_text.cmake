# The audio decoder and the text overlay.
list(APPEND HOSTMEDIA_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_pcm.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_engines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_vorbis.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_ogg_packets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_opus.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_flac.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_speex.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_decoder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_render.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_overlay.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/audio_text_register.cpp
)
# The subtitle blend goes along whole rows of pixels: let GCC put them
# through vector registers in optimised builds (clang does at -O2 already).
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/text_render.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-ftree-vectorize;-fvect-cost-model=dynamic>")
