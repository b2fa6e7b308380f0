kandro_bench(quic_stream_buffer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/quic_stream_buffer_bench.cpp
  DEPS kandro_transport_quic)
