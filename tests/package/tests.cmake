# The Windows package's install/uninstall round trip. The package holds both targets, so the
# test lives in the 64-bit tree and takes the 32-bit binaries from the x86 tree beside it
# (script/test builds both before it runs any test).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_test(NAME package_install_round_trip
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/install_round_trip.sh ${CMAKE_BINARY_DIR}/CPackConfig.cmake
            ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/tests/package_round_trip
            ${MARROWTINE_WINEPREFIX} ${CMAKE_SOURCE_DIR}/script/wine-prefix)
  set_tests_properties(package_install_round_trip PROPERTIES TIMEOUT 240)
endif()
