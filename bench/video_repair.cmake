kandro_bench(video_repair_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_repair_bench.cpp
  DEPS kandro_call_quality kandro_client_calls)
