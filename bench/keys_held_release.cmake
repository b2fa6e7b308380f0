kandro_bench(keys_held_release_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_held_release_bench.cpp
  DEPS kandro_client_keys kandro_frame)
