kandro_bench(groups_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/groups_bench.cpp DEPS kandro_client)
