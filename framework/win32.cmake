# The application framework over Win32: message maps, windows and dialogs, controls and menus,
# command routing, data exchange, the application object and its recent-file list.
add_library(quorvel_framework STATIC
    ${CMAKE_CURRENT_LIST_DIR}/cmd_target.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cmd_ui.cpp
    ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data_exchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paint_dc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recent_file_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wnd.cpp)
target_link_libraries(quorvel_framework PUBLIC
    quorvel_framework_extras quorvel_strings user32 gdi32 comctl32 advapi32 kernel32)

# For the program's executable: its wWinMain (calling AfxWinMain), a Unicode GUI entry point.
add_library(quorvel_framework_main INTERFACE)
target_sources(quorvel_framework_main INTERFACE ${CMAKE_CURRENT_LIST_DIR}/entry_point.cpp)
target_link_options(quorvel_framework_main INTERFACE -municode -mwindows)
target_link_libraries(quorvel_framework_main INTERFACE quorvel_framework)
