quorvane_add_fuzzer(vpcd_frame SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vpcd_frame.cpp
                    LIBS quorvane_vicc_core)
