# script/capture as a user runs it: from another folder, with the program's own arguments, and
# the verdict it prints. It builds this tree's dvcapture and module (up to date by then).
set(script_test_dir ${CMAKE_CURRENT_LIST_DIR})
set(script_target_option)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(script_target_option --x64)
endif()
foreach(case verdict paths interrupted demo)
  add_test(NAME script_capture_${case}
    COMMAND sh ${script_test_dir}/capture_script_end_to_end.sh ${case}
            ${CMAKE_CURRENT_BINARY_DIR}/script_capture/${case} ${script_target_option})
  set_tests_properties(script_capture_${case} PROPERTIES TIMEOUT 240)
endforeach()
# One at a time: each builds this tree's targets first, and the demonstration writes into the
# source tree's build/capture, shared by both trees.
set_tests_properties(script_capture_paths script_capture_interrupted script_capture_demo
                     PROPERTIES RESOURCE_LOCK script_capture)
