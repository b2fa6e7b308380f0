kandro_bench(e2ee_message_marks_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2ee_message_marks_bench.cpp
  DEPS kandro_app_client)
