kandro_bench(e2ee_direct_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2ee_direct_bench.cpp
  DEPS kandro_client kandro_test_service)
