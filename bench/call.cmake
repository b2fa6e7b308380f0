kandro_bench(call_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/call_bench.cpp
  DEPS kandro_app_calls kandro_app_calls_fakes kandro_test_service kandro_store)
if(TARGET call_bench AND TARGET kandro_audio_testdata)
  add_dependencies(call_bench kandro_audio_testdata)
  target_compile_definitions(call_bench PRIVATE KANDRO_AUDIO_TESTDATA="${KANDRO_AUDIO_TESTDATA}")
endif()
