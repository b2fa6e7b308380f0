kandro_bench(file_transfer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_transfer_bench.cpp
  DEPS kandro_client kandro_test_service)
