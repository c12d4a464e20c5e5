# Wiring for the AVI writer's tests: the fixture that writes AVIs from DV clips, and the
# end-to-end cases that let ffprobe and ffmpeg judge what it wrote.
set(avi_test_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(avi_write_fixture ${avi_test_dir}/fixture/avi_write_fixture.cpp)
target_link_libraries(avi_write_fixture PRIVATE marrowtine_avi shell32)
