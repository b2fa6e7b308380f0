kandro_bench(sealed_media_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sealed_media_bench.cpp
  DEPS kandro_client kandro_test_service)
