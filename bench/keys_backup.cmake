kandro_bench(keys_backup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_backup_bench.cpp
  DEPS kandro_client_keys kandro_e2ee)
