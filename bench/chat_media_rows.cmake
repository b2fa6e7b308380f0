kandro_bench(chat_media_rows_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_media_rows_bench.cpp
  DEPS kandro_app_chat_messages kandro_app_media_view kandro_app_media_prep kandro_app_text_quick
    kandro_store)
