quorvane_add_fuzzer(wire_reassembler SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wire_reassembler.cpp
                    LIBS quorvane_net)
