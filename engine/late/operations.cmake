# The card operations over the engine's global objects and the reader driver.
# quorvane_reader is declared after engine/ (platform/reader builds on it); linking by name works.
if(TARGET quorvane_engine_globals)
    quorvane_engine_unit(quorvane_engine_operations
        SOURCES
            ${CMAKE_CURRENT_SOURCE_DIR}/card_operations_common.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/card_ops_channel.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/card_ops_load.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/card_ops_content.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/card_ops_keys.cpp
        LIBS
            quorvane_engine_globals
            quorvane_reader
            quorvane_engine_builder
            quorvane_engine_scp
            quorvane_engine_keystore
            quorvane_engine_status
            quorvane_engine_tlv
            quorvane_engine_cap
            quorvane_engine_apdu
            quorvane_crypto
            quorvane_util)
endif()
