# Tests of the link control, dialog-initialisation data and folder picker, on real windows
# under Wine. The resource script holds the dialogs they drive.
enable_language(RC)
add_library(quorvel_link_test_dialog STATIC
    ${CMAKE_CURRENT_LIST_DIR}/link_test_dialog.cpp)
target_link_libraries(quorvel_link_test_dialog PUBLIC quorvel_framework_extras)
foreach(name dialog_init_test link_control_test)
    quorvel_add_test(${name}
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
            ${CMAKE_CURRENT_LIST_DIR}/extras_test_resources.rc
        LIBS quorvel_link_test_dialog quorvel_test_support)
endforeach()
quorvel_add_test(folder_picker_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/folder_picker_test.cpp
    LIBS quorvel_framework_extras quorvel_test_support)
