kandro_bench(frame_codec_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_codec_bench.cpp DEPS kandro_frame)
