kandro_bench(call_signalled_media_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/call_signalled_media_bench.cpp
  DEPS kandro_client kandro_test_service)
