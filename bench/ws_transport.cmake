kandro_bench(ws_transport_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ws_transport_bench.cpp
  DEPS kandro_transport_ws kandro_test_service)
