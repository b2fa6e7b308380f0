kandro_bench(store_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp DEPS kandro_store)
