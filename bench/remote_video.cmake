if(TARGET kandro_media_video_qtplugin)
  kandro_bench(remote_video_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_video_bench.cpp
    DEPS kandro_media_video_qt kandro_media_video_qtplugin Qt6::Quick Qt6::Qml)
endif()
