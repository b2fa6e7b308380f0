kandro_bench(slow_link_transfer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/slow_link_transfer_bench.cpp
  DEPS kandro_client kandro_test_service)
