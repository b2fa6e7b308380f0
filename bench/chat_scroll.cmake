# Needs the chat screen and an X server (run it with xvfb-run) or offscreen.
kandro_bench(chat_scroll_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_scroll_bench.cpp
    ${PROJECT_SOURCE_DIR}/app/chat/detail/chat_detail_fixture.cpp
    ${PROJECT_SOURCE_DIR}/app/chat/detail/chat_detail_fixture_posts.cpp
    ${PROJECT_SOURCE_DIR}/app/chat/detail/chat_detail_fixture_drafts.cpp
  DEPS kandro_app_chat_detail kandro_app_chat_detailplugin kandro_app_chat_messagesplugin
    kandro_app_message_rowsplugin kandro_app_composerplugin kandro_app_rootplugin
    kandro_app_accountplugin GTest::gtest Qt6::Quick Qt6::QuickControls2)
if(TARGET chat_scroll_bench)
  set_target_properties(chat_scroll_bench PROPERTIES AUTOMOC ON)
endif()
