quorvane_add_fuzzer(shell_line SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_line.cpp
                    LIBS quorvane_shell)
