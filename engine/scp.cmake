# The secure channels: the SecurityChannel interface, SCP02 and SCP03.
quorvane_engine_unit(quorvane_engine_scp
    SOURCES
        security_channel.cpp
        gp_scp02.cpp
        gp_scp03.cpp
    LIBS quorvane_crypto quorvane_util quorvane_engine_apdu quorvane_engine_keystore)
