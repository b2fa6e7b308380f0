kandro_bench(encrypted_groups_e2e_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/encrypted_groups_e2e_bench.cpp
  DEPS kandro_client kandro_test_service)
