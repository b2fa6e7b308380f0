kandro_bench(e2ee_history_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2ee_history_bench.cpp
  DEPS kandro_e2ee)
