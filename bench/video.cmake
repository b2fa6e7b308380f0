kandro_bench(video_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_bench.cpp DEPS kandro_media_video)
