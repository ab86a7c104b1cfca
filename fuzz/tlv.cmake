quorvane_add_fuzzer(tlv SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tlv.cpp LIBS quorvane_engine_tlv)
