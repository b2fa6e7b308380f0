kandro_bench(media_prep_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_prep_bench.cpp
  DEPS kandro_app_media_prep)
