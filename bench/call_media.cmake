kandro_bench(call_media_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/call_media_bench.cpp
  DEPS kandro_client_calls kandro_e2ee)
