kandro_bench(keys_directory_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_directory_bench.cpp
  DEPS kandro_client_keys kandro_frame)
