# Host time per APDU of loading and installing helloworld.cap at SCP03 level 3 through the card
# operations, against the in-process virtual card behind the reader driver.
if(TARGET quorvane_engine_operations)
    quorvane_add_bench(operations_bench
        SOURCES operations_bench.cpp
        LIBS quorvane_engine_operations quorvane_vcard quorvane_ini quorvane_util)
endif()
