quorvane_add_fuzzer(keyset_lists SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/keyset_lists.cpp
                    LIBS quorvane_engine_keystore quorvane_ini quorvane_util)
