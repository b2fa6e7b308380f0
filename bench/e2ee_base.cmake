kandro_bench(e2ee_base_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2ee_base_bench.cpp DEPS kandro_e2ee)
