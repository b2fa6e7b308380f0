kandro_bench(h2_transport_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/h2_transport_bench.cpp
  DEPS kandro_transport_h2 kandro_test_service)
