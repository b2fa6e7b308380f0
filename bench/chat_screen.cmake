# Offscreen unless QT_QPA_PLATFORM says otherwise.
kandro_bench(chat_screen_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_screen_bench.cpp
  DEPS kandro_app_chat_detail_fixture Qt6::Quick Qt6::QuickControls2)
if(TARGET chat_screen_bench)
  set_target_properties(chat_screen_bench PROPERTIES AUTOMOC ON)
endif()
