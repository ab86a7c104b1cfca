# Wrapping a full-size command at security level 3 with SCP02 and SCP03.
quorvane_add_bench(scp_bench SOURCES scp_bench.cpp LIBS quorvane_engine_scp quorvane_util)
