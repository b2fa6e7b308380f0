# The app's test programs (every program under app/ and share-extension/
# whose name ends in _test) share precompiled headers: Qt, GoogleTest and the
# standard library were most of each of their compiles. They are found once
# every folder is in, so the folders declare them as before.
#
# GCC takes a precompiled header only into a compile with the same code
# generation options (-fPIC or -fPIE, -O level, sanitizers) and every macro
# it was made with; a macro that it was not made with must not occur in any
# of its headers. The programs differ in what they link, so there is one
# header per kind of program: with Qt Quick, with Qt Core only, or without Qt,
# and each with or without GoogleTest. QtTest stays out: its headers read
# QT_WIDGETS_LIB and the per-folder QT_TESTCASE_* macros.

set(KANDRO_APP_TEST_PCH_STD <algorithm> <array> <chrono> <functional> <future> <map> <memory>
    <mutex> <optional> <string> <thread> <vector>)
set(KANDRO_APP_TEST_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(KANDRO_APP_TEST_PCH_CORE <QByteArray> <QCoreApplication> <QDateTime> <QDeadlineTimer> <QDir>
    <QDirIterator> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
    <QObject> <QPointer> <QProcess> <QRegularExpression> <QSettings> <QStandardPaths> <QString>
    <QStringList> <QTemporaryDir> <QThread> <QThreadPool> <QTimer> <QUrl> <QUuid> <QVariant>
    <QVariantList> <QVariantMap> <QtPlugin>)
set(KANDRO_APP_TEST_PCH_QUICK <QBuffer> <QColor> <QGuiApplication> <QImage> <QImageReader>
    <QPainter> <QPointF> <QQmlComponent> <QQmlEngine> <QQuickItem> <QQuickPaintedItem>
    <QQuickWindow> <QRectF> <QSize> <QSizeF> <QtQml/qqmlextensionplugin.h>)

# Programs named *_test in the folders under the project's app/ and
# share-extension/.
function(kandro_app_test_programs out)
  set(found "")
  get_property(dirs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    if(NOT folder MATCHES "^(app|share-extension)(/|$)")
      continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" AND target MATCHES "_test$")
        list(APPEND found ${target})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The targets whose usage requirements (macros, options) reach the compiles
# of TARGET: what it links, and what those pass on, but not what they only
# link.
function(kandro_usage_closure out target)
  get_target_property(queue ${target} LINK_LIBRARIES)
  set(seen "")
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<BUILD_INTERFACE:(.*)>$")
      set(item ${CMAKE_MATCH_1})
    endif()
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The header target of one kind, made on first use. Its compiles get the
# options the app's test programs get.
function(kandro_app_test_pch_target out kind)
  set(name kandro_app_test_pch_${kind})
  set(${out} ${name} PARENT_SCOPE)
  if(TARGET ${name})
    return()
  endif()
  add_executable(${name} ${PROJECT_SOURCE_DIR}/testing/pch/app_test_pch.cpp)
  target_link_libraries(${name} PRIVATE kandro_build_flags)
  set(headers ${KANDRO_APP_TEST_PCH_STD})
  if(kind MATCHES "^quick")
    target_link_libraries(${name} PRIVATE Qt6::Quick)
    list(APPEND headers ${KANDRO_APP_TEST_PCH_CORE} ${KANDRO_APP_TEST_PCH_QUICK})
  elseif(kind MATCHES "^core")
    target_link_libraries(${name} PRIVATE Qt6::Core)
    list(APPEND headers ${KANDRO_APP_TEST_PCH_CORE})
  endif()
  if(kind MATCHES "_gtest$")
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
    list(APPEND headers ${KANDRO_APP_TEST_PCH_GTEST})
  endif()
  kandro_app_test_options(${name})
  kandro_pch_launcher(${name})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# What every app test program and its header target are compiled with: the
# light optimisation of kandro_test, and -pthread (it defines a macro that
# the C library's headers read, and half of the programs had it already).
function(kandro_app_test_options target)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${target} PRIVATE -O1 -g1)
  endif()
  target_compile_options(${target} PRIVATE -pthread)
  kandro_path_free_file_names(${target})
endfunction()

function(kandro_app_test_pch_apply)
  if(NOT KANDRO_TEST_PCH OR NOT TARGET Qt6::Quick OR NOT TARGET GTest::gtest)
    return()
  endif()
  kandro_app_test_programs(users)
  foreach(user IN LISTS users)
    kandro_usage_closure(linked ${user})
    if("Qt6::Quick" IN_LIST linked)
      set(kind quick)
    elseif("Qt6::Core" IN_LIST linked)
      set(kind core)
    else()
      set(kind plain)
    endif()
    if("GTest::gtest" IN_LIST linked OR "GTest::gmock" IN_LIST linked)
      string(APPEND kind _gtest)
    endif()
    kandro_app_test_pch_target(pch ${kind})
    kandro_app_test_options(${user})
    target_precompile_headers(${user} REUSE_FROM ${pch})
    # Say so in the build log if the header could not be used after all.
    target_compile_options(${user} PRIVATE -Winvalid-pch)
    # A source compiled with options of its own (such as frame pointers kept)
    # goes without: GCC takes the code generation options of a precompiled
    # header over the compile's own.
    get_target_property(sources ${user} SOURCES)
    get_target_property(source_dir ${user} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
      get_source_file_property(options ${source} TARGET_DIRECTORY ${user} COMPILE_OPTIONS)
      get_source_file_property(flags ${source} TARGET_DIRECTORY ${user} COMPILE_FLAGS)
      if(options OR flags)
        set_source_files_properties(${source} TARGET_DIRECTORY ${user} PROPERTIES
          SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
    # The moc output of a test program is mostly empty: loading the header
    # would be most of its compile.
    get_target_property(automoc ${user} AUTOMOC)
    if(automoc)
      get_target_property(binary_dir ${user} BINARY_DIR)
      set_source_files_properties(${binary_dir}/${user}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${user} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
