# Wiring for the AVI writer's tests: the fixture that writes AVIs from DV clips, and the
# end-to-end cases that let ffprobe and ffmpeg judge what it wrote.
set(avi_test_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(avi_write_fixture ${avi_test_dir}/fixture/avi_write_fixture.cpp)
target_link_libraries(avi_write_fixture PRIVATE marrowtine_avi shell32)

# Each case makes its own clips in its own directory, so that ctest -j can run them together.
foreach(case ntsc-dv2 pal-dv2-two-sounds ntsc-dv1 pal-dv1 fail-first-riff fail-avix fail-dv1
        unicode-name)
  add_test(NAME avi_${case}
    COMMAND sh ${avi_test_dir}/avi_end_to_end.sh ${case} ${MARROWTINE_WINE_LOADER}
            $<TARGET_FILE:avi_write_fixture> ${CMAKE_CURRENT_BINARY_DIR}/avi_end_to_end/${case})
  set_tests_properties(avi_${case} PROPERTIES TIMEOUT 240)
endforeach()
