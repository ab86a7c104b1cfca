quorvane_add_fuzzer(shell_tokenizer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shell_tokenizer.cpp
                    LIBS quorvane_util)
