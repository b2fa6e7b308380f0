kandro_bench(media_picker_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_picker_bench.cpp
  DEPS kandro_app_library kandro_app_media_library kandro_app_media_prep)
