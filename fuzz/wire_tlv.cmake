quorvane_add_fuzzer(wire_tlv SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wire_tlv.cpp
                    LIBS quorvane_server_wire)
