kandro_bench(quic_bulk_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quic_bulk_bench.cpp
  DEPS kandro_transport_quic kandro_transport_ws kandro_test_service)
