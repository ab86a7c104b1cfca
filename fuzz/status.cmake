quorvane_add_fuzzer(status SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/status.cpp LIBS quorvane_engine_status)
