kandro_bench(e2ee_file_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2ee_file_bench.cpp DEPS kandro_e2ee OpenSSL::Crypto)
