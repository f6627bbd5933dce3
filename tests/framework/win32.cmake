# Tests of the framework core on real windows, dialogs, menus and the registry under Wine.
enable_language(RC)
add_library(quorvel_framework_fixture STATIC
    ${CMAKE_CURRENT_LIST_DIR}/framework_fixture.cpp)
target_link_libraries(quorvel_framework_fixture PUBLIC quorvel_framework quorvel_test_support advapi32)

foreach(name message_map_test dialog_test recent_file_list_test message_box_hook_test win_main_test)
    quorvel_add_test(${name}
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
            ${CMAKE_CURRENT_LIST_DIR}/framework_test_resources.rc
        LIBS quorvel_framework_fixture)
endforeach()

# A whole program on the framework's entry point, started by win_main_test.
add_executable(framework_entry_app ${CMAKE_CURRENT_LIST_DIR}/framework_entry_app.cpp)
target_link_libraries(framework_entry_app PRIVATE quorvel_framework_main)
add_dependencies(win_main_test framework_entry_app)
