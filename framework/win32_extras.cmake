# Framework pieces that stand on their own: the link control, dialog-initialisation data and the
# folder picker. The core framework library links this one.
add_library(quorvel_framework_extras STATIC
    link_control.cpp
    dialog_init.cpp
    folder_picker.cpp)
target_link_libraries(quorvel_framework_extras PUBLIC
    quorvel_strings user32 gdi32 shell32 ole32 uuid comctl32)
