kandro_bench(chat_rows_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_rows_bench.cpp
  DEPS kandro_app_chat_messages kandro_app_chat_rows kandro_app_text_quick kandro_store)
