# The performance page's writer, run natively: it is a shell script of script/bench.
add_test(NAME bench_write_page
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/write_page_test.sh ${CMAKE_SOURCE_DIR}/bench/write_page.sh
          ${CMAKE_CURRENT_BINARY_DIR}/bench/write_page)
set_tests_properties(bench_write_page PROPERTIES TIMEOUT 60)
