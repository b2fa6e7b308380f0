# Needs the chat screen and an X server (run it with xvfb-run) or offscreen.
kandro_bench(chat_scroll_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_scroll_bench.cpp
  DEPS kandro_app_chat_detail_fixture Qt6::Quick Qt6::QuickControls2)
if(TARGET chat_scroll_bench)
  set_target_properties(chat_scroll_bench PROPERTIES AUTOMOC ON)
endif()
