# Wiring for the capture program's tests: the built module for the tests that run the real
# filter, and the end-to-end captures of ffmpeg-made clips.
set(tools_test_dir ${CMAKE_CURRENT_LIST_DIR})

add_dependencies(tools_dvcapture_tests Marrowtine)
# A drive-letter path, so that the Windows program under Wine finds the file wherever it runs.
target_compile_definitions(tools_dvcapture_tests PRIVATE
  MARROWTINE_MODULE_PATH=L\"Z:$<TARGET_FILE:Marrowtine>\")

# Each case makes its own clips in its own directory, so that ctest -j can run them together.
foreach(case ntsc-avi ntsc-dv pal-avi pal-dv ntsc-realtime pal-realtime ntsc-clock pal-clock ntsc-audio pal-audio-realtime
        bad-inputs registered tape-audio type-1 disk-full interrupted damaged shrinking
        unicode-names autosplit size-split dropouts stall pipe-input audio-change no-overwrite
        options unreadable-bytes pipe-stall)
  add_test(NAME dvcapture_${case}
    COMMAND sh ${tools_test_dir}/capture_end_to_end.sh ${case} ${MARROWTINE_WINE_LOADER}
            $<TARGET_FILE:dvcapture> $<TARGET_FILE:Marrowtine>
            ${CMAKE_CURRENT_BINARY_DIR}/end_to_end/${case} ${MARROWTINE_WINEPREFIX})
  # Audio that ffmpeg cannot make (12-bit, four channels) comes from the DV library's fixture.
  set_tests_properties(dvcapture_${case} PROPERTIES TIMEOUT 240
    ENVIRONMENT "DV_AUDIO_FIXTURE=$<TARGET_FILE:dv_audio_fixture>")
endforeach()

# The README's partner example, run against the built module.
add_test(NAME partner_example
  COMMAND ${CMAKE_SOURCE_DIR}/script/wine-run ${MARROWTINE_WINE_LOADER}
          $<TARGET_FILE:partner_example> Z:$<TARGET_FILE:Marrowtine>)
set_tests_properties(partner_example PROPERTIES TIMEOUT 120)

# Merging several damaged captures of one tape, judged by ffmpeg and MediaInfo.
foreach(case three-passes another-tape)
  add_test(NAME dvcapture_merge_${case}
    COMMAND sh ${tools_test_dir}/merge_end_to_end.sh ${case} ${MARROWTINE_WINE_LOADER}
            $<TARGET_FILE:dvcapture> $<TARGET_FILE:Marrowtine>
            ${CMAKE_CURRENT_BINARY_DIR}/end_to_end/merge-${case})
  set_tests_properties(dvcapture_merge_${case} PROPERTIES TIMEOUT 240)
endforeach()

# The tape analysis against MediaInfo's on tapes the damage fixture makes.
foreach(case ntsc-damage pal-damage tape-map subtitles subtitles-split subtitles-timecode)
  add_test(NAME dvcapture_analysis_${case}
    COMMAND sh ${tools_test_dir}/analysis_end_to_end.sh ${case} ${MARROWTINE_WINE_LOADER}
            $<TARGET_FILE:dvcapture> $<TARGET_FILE:Marrowtine> $<TARGET_FILE:dv_damage_fixture>
            ${CMAKE_CURRENT_BINARY_DIR}/analysis/${case})
  set_tests_properties(dvcapture_analysis_${case} PROPERTIES TIMEOUT 240)
endforeach()

# Thumbnails against ffmpeg's decoding of the same frames.
add_executable(dv_thumbnail_fixture ${tools_test_dir}/fixture/dv_thumbnail_fixture.cpp)
target_link_libraries(dv_thumbnail_fixture PRIVATE marrowtine_tool_test_support marrowtine_dvcapture)
foreach(case psnr damaged)
  add_test(NAME dvcapture_thumbnail_${case}
    COMMAND sh ${tools_test_dir}/thumbnail_end_to_end.sh ${case} ${MARROWTINE_WINE_LOADER}
            $<TARGET_FILE:dv_thumbnail_fixture> ${CMAKE_CURRENT_BINARY_DIR}/thumbnail/${case})
  set_tests_properties(dvcapture_thumbnail_${case} PROPERTIES TIMEOUT 240)
endforeach()
