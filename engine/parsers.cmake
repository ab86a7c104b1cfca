# Parsers of card answers and CAP files.
quorvane_engine_unit(quorvane_engine_tlv SOURCES tlv_list.cpp LIBS quorvane_util)
quorvane_engine_unit(quorvane_engine_status SOURCES card_status.cpp
    LIBS quorvane_engine_tlv quorvane_util)
quorvane_engine_unit(quorvane_engine_cap SOURCES cap_file.cpp LIBS quorvane_util)
