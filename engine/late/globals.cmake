# The engine's global objects, created by the application at start-up. Declared only once every
# unit it needs exists, so a partial tree still configures.
if(TARGET quorvane_engine_keystore AND TARGET quorvane_engine_scp AND TARGET quorvane_engine_builder)
    quorvane_engine_unit(quorvane_engine_globals
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/engine_globals.cpp
        LIBS quorvane_engine_keystore quorvane_engine_scp quorvane_engine_builder)
endif()
