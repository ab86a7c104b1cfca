quorvane_add_fuzzer(syntax_line SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/syntax_line.cpp
                    LIBS quorvane_syntax)
