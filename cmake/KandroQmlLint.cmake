# The QML lint test: qmllint over the QML files of every module the app
# makes with kandro_qml_module, which records its target here.
#
# The modules' qmldir and type descriptions are written to each folder's
# build directory, not under a path that spells the module's URI, so
# qmllint could find none of them. The test gets an import directory of its
# own where each module's URI path (Kandro/Ui, ...) is a link to that
# folder, then Qt's own import directory.
function(kandro_qml_lint_record target)
  set_property(GLOBAL APPEND PROPERTY KANDRO_QML_LINT_MODULES ${target})
endfunction()

# QML files of the app that belong to no module (a program's own window),
# named relative to the calling folder.
function(kandro_qml_lint_files)
  foreach(file IN LISTS ARGN)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY KANDRO_QML_LINT_EXTRA_FILES ${file})
  endforeach()
endfunction()

# Called once every folder is in. One tree runs it: the normal build of
# every folder, whose modules are all those the app ships (the list of known
# warnings is for all of them).
function(kandro_qml_lint_apply)
  get_property(modules GLOBAL PROPERTY KANDRO_QML_LINT_MODULES)
  if(NOT modules OR NOT KANDRO_SANITIZE STREQUAL "" OR KANDRO_FUZZ OR KANDRO_ONLY_FOLDERS
     OR NOT TARGET Qt6::qmllint)
    return()
  endif()
  set(qt_qml_dir "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}")
  if(NOT IS_DIRECTORY "${qt_qml_dir}")
    message(FATAL_ERROR "Qt's QML import directory ${qt_qml_dir} is missing")
  endif()
  set(imports ${CMAKE_BINARY_DIR}/qml_lint_imports)
  file(REMOVE_RECURSE ${imports})
  set(files "")
  foreach(target IN LISTS modules)
    get_target_property(target_path ${target} QT_QML_MODULE_TARGET_PATH)
    get_target_property(output_dir ${target} QT_QML_MODULE_OUTPUT_DIRECTORY)
    get_target_property(lint_files ${target} QT_QML_LINT_FILES)
    if(NOT lint_files)
      set(lint_files "")
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_filename_component(parent ${imports}/${target_path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${output_dir} ${imports}/${target_path} SYMBOLIC)
    foreach(file IN LISTS lint_files)
      get_filename_component(file ${file} ABSOLUTE BASE_DIR ${source_dir})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
      list(APPEND files ${relative})
    endforeach()
  endforeach()
  get_property(extra GLOBAL PROPERTY KANDRO_QML_LINT_EXTRA_FILES)
  foreach(file IN LISTS extra)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
    list(APPEND files ${relative})
  endforeach()
  list(SORT files)
  string(REPLACE ";" "\n" listing "${files}")
  file(WRITE ${CMAKE_BINARY_DIR}/qml_lint_files.txt "${listing}\n")
  add_test(NAME app_qml_lint
    COMMAND python3 ${PROJECT_SOURCE_DIR}/testing/qml_lint.py
      --qmllint $<TARGET_FILE:Qt6::qmllint> --source ${PROJECT_SOURCE_DIR}
      --files ${CMAKE_BINARY_DIR}/qml_lint_files.txt
      --known ${PROJECT_SOURCE_DIR}/testing/qml_lint_known.txt
      -I ${imports} -I ${qt_qml_dir})
  set_tests_properties(app_qml_lint PROPERTIES TIMEOUT 120)
endfunction()
