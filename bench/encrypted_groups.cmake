kandro_bench(encrypted_groups_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/encrypted_groups_bench.cpp
             DEPS kandro_client_keys)
