kandro_bench(send_path_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_path_bench.cpp
  DEPS kandro_client_sendpath kandro_transport_ws kandro_transport_quic kandro_test_service)
