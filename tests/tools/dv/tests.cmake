# The DV library judged by ffmpeg: a fixture program decodes ffmpeg-made clips and writes audio
# ffmpeg cannot make, and a shell test compares both directions with ffmpeg's PCM.
set(dv_test_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(dv_audio_fixture ${dv_test_dir}/fixture/dv_audio_fixture.cpp)
target_link_libraries(dv_audio_fixture PRIVATE marrowtine_tool_test_support)
# Damaged tapes for the comparisons of the tape analysis with MediaInfo's.
add_executable(dv_damage_fixture ${dv_test_dir}/fixture/dv_damage_fixture.cpp)
target_link_libraries(dv_damage_fixture PRIVATE marrowtine_tool_test_support)

# Each case makes its own clips in its own directory, so that ctest -j can run them together.
foreach(case ffmpeg-ntsc-48k ffmpeg-ntsc-48k-drop-frame ffmpeg-pal-48k ffmpeg-pal-44k
        ffmpeg-pal-32k ntsc-48k16 ntsc-44k16 ntsc-32k16 ntsc-32k12-2ch ntsc-32k12-4ch
        ntsc-32k12-4ch-layout0 pal-48k16 pal-44k16 pal-32k16 pal-32k12-2ch pal-32k12-4ch
        pal-32k12-4ch-layout0 no-audio format-change)
  add_test(NAME dv_audio_${case}
    COMMAND sh ${dv_test_dir}/dv_audio_end_to_end.sh ${case} ${MARROWTINE_WINE_LOADER}
            $<TARGET_FILE:dv_audio_fixture> ${CMAKE_CURRENT_BINARY_DIR}/dv_audio/${case})
  set_tests_properties(dv_audio_${case} PROPERTIES TIMEOUT 240)
endforeach()
