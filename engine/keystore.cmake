# Key-set stores and the SysConfig.ini settings of the card engine.
quorvane_engine_unit(quorvane_engine_keystore
    SOURCES
        aes_keyset_store.cpp
        card_manager_config.cpp
        keyset_store.cpp
        security_channel_config.cpp
        system_settings.cpp
    LIBS quorvane_ini quorvane_util)
