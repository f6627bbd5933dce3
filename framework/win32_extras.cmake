# Framework pieces that stand on their own: the link control and dialog-initialisation data.
# The core framework library links this one.
add_library(quorvel_framework_extras STATIC
    link_control.cpp
    dialog_init.cpp)
target_link_libraries(quorvel_framework_extras PUBLIC
    quorvel_strings user32 gdi32 shell32 ole32 uuid comctl32)
