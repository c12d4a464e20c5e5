# Wiring for the module's tests: the built Marrowtine.ax for the tests that load it, an export and
# import check of the file, and registration with regsvr32 in a throwaway Wine prefix.
set(module_test_dir ${CMAKE_CURRENT_LIST_DIR})

add_dependencies(module_tests Marrowtine dvcapture)
target_compile_definitions(module_tests PRIVATE MARROWTINE_MODULE_FILE="$<TARGET_FILE:Marrowtine>"
                           MARROWTINE_DVCAPTURE_FILE="$<TARGET_FILE:dvcapture>")
target_link_libraries(module_tests PRIVATE version)

# Exactly the five entry points, and nothing but system libraries imported.
add_test(NAME module_file_exports_and_imports
  COMMAND sh ${module_test_dir}/check_module_file.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:Marrowtine>)

# A client of the registered module: runs only inside the registration script's own prefix.
add_executable(registered_module_tests ${module_test_dir}/registration/registered_module_test.cpp)
target_link_libraries(registered_module_tests PRIVATE marrowtine_test_support)
target_compile_definitions(registered_module_tests PRIVATE
  MARROWTINE_MODULE_FILE="$<TARGET_FILE:Marrowtine>")
add_dependencies(registered_module_tests Marrowtine)

add_test(NAME module_registration
  COMMAND sh ${module_test_dir}/registration_test.sh ${MARROWTINE_WINE_LOADER}
          $<TARGET_FILE:registered_module_tests> $<TARGET_FILE:Marrowtine>
          ${MARROWTINE_WINEPREFIX} ${CMAKE_SOURCE_DIR}/script/wine-prefix)
set_tests_properties(module_registration PROPERTIES TIMEOUT 240)
