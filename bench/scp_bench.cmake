# Wrapping a full-size command at security level 3 with SCP02 and SCP03, beside the same cipher
# work done by OpenSSL's libcrypto when it is installed (linked by this benchmark only).
find_package(OpenSSL COMPONENTS Crypto)
quorvane_add_bench(scp_bench SOURCES scp_bench.cpp LIBS quorvane_engine_scp quorvane_util)
if(TARGET scp_bench AND OpenSSL_FOUND)
    target_link_libraries(scp_bench PRIVATE OpenSSL::Crypto)
    target_compile_definitions(scp_bench PRIVATE QUORVANE_BENCH_OPENSSL)
endif()
