quorvane_add_fuzzer(wire_response SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wire_response.cpp
                    LIBS quorvane_server_wire)
