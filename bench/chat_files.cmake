kandro_bench(chat_files_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_files_bench.cpp
  DEPS kandro_app_chat_sdk kandro_app_session kandro_mobile kandro_test_service Qt6::Network)
