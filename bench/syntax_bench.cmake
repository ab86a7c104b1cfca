# Colouring a generated 100,000-line JavaScript file with our syntax engine, beside
# KSyntaxHighlighting's "JavaScript" definition when its Qt 5 package is installed (Debian
# libkf5syntaxhighlighting-dev, installed by `make bench`). Only this program links the Qt 5
# library, next to our Qt-free engine; no Qt 6 target is linked into it.
find_package(KF5SyntaxHighlighting QUIET)
quorvane_add_bench(syntax_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/syntax_bench.cpp
                   LIBS quorvane_syntax)
if(TARGET syntax_bench AND KF5SyntaxHighlighting_FOUND)
    target_link_libraries(syntax_bench PRIVATE KF5::SyntaxHighlighting)
    target_compile_definitions(syntax_bench PRIVATE QUORVANE_BENCH_KSYNTAX)
endif()
