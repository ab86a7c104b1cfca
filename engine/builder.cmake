# The GlobalPlatform command builder: one-command builders, the LOAD series and PUT KEY.
quorvane_engine_unit(quorvane_engine_builder
    SOURCES
        gp_command_builder.cpp
        gp_command_builder_load_key.cpp
    LIBS
        quorvane_engine_scp
        quorvane_engine_cap
        quorvane_engine_status
        quorvane_engine_apdu
        quorvane_crypto
        quorvane_util)
