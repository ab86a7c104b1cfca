quorvane_add_fuzzer(vcard SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vcard.cpp
                    LIBS quorvane_vcard quorvane_engine_scp)
