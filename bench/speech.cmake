kandro_bench(speech_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/speech_bench.cpp
  DEPS kandro_speech kandro_notes_core)
if(TARGET speech_bench AND TARGET kandro_speech_testdata)
  add_dependencies(speech_bench kandro_speech_testdata)
  target_compile_definitions(speech_bench PRIVATE
    KANDRO_SPEECH_TESTDATA="${KANDRO_SPEECH_TESTDATA}" KANDRO_AUDIO_TESTDATA="${KANDRO_AUDIO_TESTDATA}")
endif()
