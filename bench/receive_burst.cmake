# Needs the chat screen and an X server (run it with xvfb-run) or offscreen.
kandro_bench(receive_burst_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/receive_burst_bench.cpp
  DEPS kandro_app_chat_detail_fixture Qt6::Quick Qt6::QuickControls2)
if(TARGET receive_burst_bench)
  set_target_properties(receive_burst_bench PROPERTIES AUTOMOC ON)
endif()
