# Tests of the host audio decoder and text overlay.
add_library(norv_audio_text_test_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/audio_text_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_test_media.cpp
)
target_include_directories(norv_audio_text_test_host PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(norv_audio_text_test_host PUBLIC norv_hostmedia_impl norv_container)

add_executable(audio_decoder_tests ${CMAKE_CURRENT_LIST_DIR}/audio_decoder_test.cpp)
target_link_libraries(audio_decoder_tests PRIVATE norv_audio_text_test_host GTest::gtest_main)
gtest_discover_tests(audio_decoder_tests DISCOVERY_TIMEOUT 30)

add_executable(text_overlay_tests
  ${CMAKE_CURRENT_LIST_DIR}/text_command_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_overlay_test.cpp
)
target_link_libraries(text_overlay_tests PRIVATE norv_audio_text_test_host GTest::gtest_main)
gtest_discover_tests(text_overlay_tests DISCOVERY_TIMEOUT 30)
