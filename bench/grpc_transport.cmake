kandro_bench(grpc_transport_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grpc_transport_bench.cpp
  DEPS kandro_transport_grpc kandro_test_service)
