kandro_bench(group_notices_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/group_notices_bench.cpp
  DEPS kandro_app_groups kandro_app_client kandro_mobile kandro_test_service kandro_store)
