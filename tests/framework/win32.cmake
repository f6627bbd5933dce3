# Tests of the framework core on real windows, dialogs, menus and the registry under Wine.
enable_language(RC)
add_library(quorvel_framework_fixture STATIC
    ${CMAKE_CURRENT_LIST_DIR}/framework_fixture.cpp)
target_link_libraries(quorvel_framework_fixture PUBLIC quorvel_framework quorvel_test_support advapi32)

foreach(name message_map_test dialog_test recent_file_list_test message_box_hook_test)
    quorvel_add_test(${name}
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
            ${CMAKE_CURRENT_LIST_DIR}/framework_test_resources.rc
        LIBS quorvel_framework_fixture)
endforeach()
