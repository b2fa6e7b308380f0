# Needs the chat screen and an X server (run it with xvfb-run) or offscreen.
kandro_bench(long_message_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/long_message_bench.cpp
  DEPS kandro_app_chat_detail_fixture Qt6::Quick Qt6::QuickControls2)
if(TARGET long_message_bench)
  set_target_properties(long_message_bench PROPERTIES AUTOMOC ON)
endif()
