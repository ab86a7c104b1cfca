# Our primitives against OpenSSL's libcrypto in one run; prints the time ratio per primitive.
find_package(OpenSSL COMPONENTS Crypto)
if(OpenSSL_FOUND)
    quorvane_add_bench(crypto_bench
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/crypto_bench.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../tests/crypto/openssl_ref.cpp
        LIBS quorvane_crypto OpenSSL::Crypto)
endif()
