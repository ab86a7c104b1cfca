quorvane_add_fuzzer(vcard_state SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vcard_state.cpp
                    LIBS quorvane_vcard)
