kandro_bench(e2ee_kem_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2ee_kem_bench.cpp
  DEPS kandro_e2ee_primitives)
