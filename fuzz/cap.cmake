quorvane_add_fuzzer(cap SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cap.cpp LIBS quorvane_engine_cap)
