kandro_bench(h3_transport_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/h3_transport_bench.cpp
  DEPS kandro_transport_h3 kandro_test_service)
