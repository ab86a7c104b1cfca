quorvane_add_fuzzer(server_request SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/server_request.cpp
                    LIBS quorvane_server_core)
