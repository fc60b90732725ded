# Shared helpers for the subsystem libraries, programs and test executables.

# clang's -Wextra also names aggregates that leave members to their default initialisers, and its
# -Wall a card's open(key, ...) beside the dialog's open(): both are meant here, as under g++.
set(KALVERO_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND KALVERO_WARNINGS -Wno-missing-field-initializers -Wno-overloaded-virtual)
endif()

set(KALVERO_PCH_CORE ${CMAKE_SOURCE_DIR}/src/pch_core.h)
set(KALVERO_PCH_WIDGETS ${CMAKE_SOURCE_DIR}/src/pch_widgets.h)
set(KALVERO_PCH_TEST ${CMAKE_SOURCE_DIR}/tests/support/pch_test.h)

# Precompiled headers: building one costs as much as several batches, using one saves a little on
# each compile, so two serve every library and program: the logic's (Qt Core and Sql, no widgets)
# and the windows'. Each is built by a target of its own with the compile options of the rest and
# the fewest definitions: a header made with a definition serves only compiles that have it (the
# Qt module definitions the others add are never looked at by these headers). CMake makes the
# header only for a target with a C++ source that uses it: an empty one.
set(KALVERO_PCH_SOURCE ${CMAKE_BINARY_DIR}/kalvero_pch_owner.cpp)
file(CONFIGURE OUTPUT ${KALVERO_PCH_SOURCE} CONTENT "// Owner of the shared precompiled headers.\n")
foreach(kind logic widgets)
  if(kind STREQUAL "logic")
    set(header ${KALVERO_PCH_CORE})
    set(qt Qt6::Core)
  else()
    set(header ${KALVERO_PCH_WIDGETS})
    set(qt Qt6::Widgets)
  endif()
  add_library(kalvero_pch_${kind} OBJECT ${KALVERO_PCH_SOURCE})
  target_link_libraries(kalvero_pch_${kind} PRIVATE ${qt})
  target_compile_options(kalvero_pch_${kind} PRIVATE ${KALVERO_WARNINGS})
  set_target_properties(kalvero_pch_${kind} PROPERTIES AUTOMOC OFF)
  target_precompile_headers(kalvero_pch_${kind} PRIVATE ${header})
endforeach()

# kalvero_precompiled(target logic|widgets): the target's compiles use that shared header.
function(kalvero_precompiled target kind)
  target_precompile_headers(${target} REUSE_FROM kalvero_pch_${kind})
  kalvero_light_mocs(${target})
endfunction()

# A target whose headers declare no QObject class gets an empty mocs_compilation.cpp from AUTOMOC
# (the classes of its .cpp files go into the .moc files they include): that one is compiled
# without the precompiled header, which would cost more to load than the file itself.
function(kalvero_light_mocs target)
  get_target_property(srcs ${target} SOURCES)
  foreach(src ${srcs})
    get_filename_component(src ${src} ABSOLUTE)
    string(REGEX REPLACE "\\.[^./]*$" "" base ${src})
    foreach(header ${src} ${base}.h ${base}_p.h)
      if(header MATCHES "\\.h$" AND EXISTS ${header})
        file(STRINGS ${header} qobject REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        if(qobject)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# kalvero_program(target logic|widgets): a program's own sources declare no QObject class (those
# live in the libraries), so it has no moc run; it uses the shared precompiled header.
function(kalvero_program target kind)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  kalvero_precompiled(${target} ${kind})
endfunction()

# Unity builds: the sources of a library or test executable are compiled sixteen at a time as one
# unit, which pays the per-file cost (the precompiled header, Qt's templates, the compiler's start)
# once per batch. The own helpers of a file (anonymous namespace, static, namespace-scope const,
# file-scope using) must not share a name with another file's of the same target: give them a
# name of their own, or, where that cannot be, mark the file SKIP_UNITY_BUILD_INCLUSION in its
# folder's CMakeLists.txt so it keeps a compile of its own. KALVERO_UNITY_BATCH_SIZE=0 compiles each
# target as one batch, which shows every such clash at once; KALVERO_UNITY_BUILD=OFF builds file
# by file.
option(KALVERO_UNITY_BUILD "Compile the sources of each library and test in batches" ON)
# Sixteen rather than eight: a clean build on two cores about a tenth shorter, a compile's peak
# memory 0.9 GB instead of 0.65; a change to one file recompiles its batch. (A new name for the
# setting: build folders that cached the old eight take sixteen too, and meet the same batches.)
set(KALVERO_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")

function(kalvero_unity target)
  if(KALVERO_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KALVERO_UNITY_BATCH_SIZE})
  endif()
endfunction()

# moc is handed every include directory of its target and reads whatever header it finds there:
# Qt's own and the C and C++ library headers were nearly all of its time (38 s of 40 over the
# tree), while nothing in them changes the code it makes for our classes (it knows Q_OBJECT,
# Q_PROPERTY, signals and the rest itself; only a line including qtextcursor.h that a Qt header
# asks for, which the code does not need, went). AUTOMOC runs it through a wrapper that keeps the
# include directories of this source tree and of the build folder only.
get_target_property(KALVERO_MOC_REAL Qt6::moc LOCATION)
set(KALVERO_MOC ${CMAKE_BINARY_DIR}/kalvero-moc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/moc.in ${KALVERO_MOC} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every target below dir that runs AUTOMOC runs it through the wrapper (called once, at the end).
function(kalvero_moc_wrapper dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      set_target_properties(${t} PROPERTIES AUTOMOC_EXECUTABLE ${KALVERO_MOC})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kalvero_moc_wrapper(${sub})
  endforeach()
endfunction()

function(kalvero_warnings target)
  target_compile_options(${target} PRIVATE ${KALVERO_WARNINGS})
endfunction()

# Code generation (moc) reruns when the globbed source list changes: with Ninja it otherwise
# misses a file added to an existing build folder. A changed list drops the stamp of the last
# generation, so the next build makes it again.
function(kalvero_autogen_follows_sources target srcs)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL "${srcs}")
    file(WRITE ${list_file} "${srcs}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# kalvero_library(name DIR dir [WIDGETS] LIBS ...): a static library of every .cpp below dir.
function(kalvero_library name)
  cmake_parse_arguments(K "WIDGETS" "DIR" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${K_DIR}/*.cpp ${K_DIR}/*.h)
  foreach(ex ${K_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${name} STATIC ${srcs})
  kalvero_autogen_follows_sources(${name} "${srcs}")
  target_link_libraries(${name} PUBLIC ${K_LIBS})
  kalvero_warnings(${name})
  kalvero_unity(${name})
  if(K_WIDGETS)
    kalvero_precompiled(${name} widgets)
  else()
    kalvero_precompiled(${name} logic)
  endif()
endfunction()

# kalvero_subsystem(name DIR dir LIBS ... UI_LIBS ... [EXCLUDE ...]): a subsystem of tessaly, its
# two libraries. `name` is its logic, every source below dir outside a ui/ folder, built with Qt
# Core, Gui and Sql only, so a widget used there fails the build; `name_ui` is its windows, the
# sources below dir/ui, over the logic. The libraries carry what the rest of the build needs to
# know of a subsystem as properties: tessaly links every windows library (KALVERO_SUBSYSTEM_UIS),
# and a test of a subsystem reads files through the reader helper (KALVERO_READS_FILES) and, over
# its windows, answers through the widget dialogs (KALVERO_WIDGET_DIALOGS).
function(kalvero_subsystem name)
  cmake_parse_arguments(K "" "DIR" "LIBS;UI_LIBS;EXCLUDE" ${ARGN})
  kalvero_library(${name} DIR ${K_DIR} EXCLUDE "/ui/" ${K_EXCLUDE} LIBS ${K_LIBS})
  set_target_properties(${name} PROPERTIES KALVERO_READS_FILES ON)
  if(EXISTS ${K_DIR}/ui)
    kalvero_library(${name}_ui DIR ${K_DIR}/ui WIDGETS LIBS ${name} Qt6::Widgets ${K_UI_LIBS})
    set_target_properties(${name}_ui PROPERTIES KALVERO_READS_FILES ON KALVERO_WIDGET_DIALOGS ON)
    set_property(GLOBAL APPEND PROPERTY KALVERO_SUBSYSTEM_UIS ${name}_ui)
  endif()
endfunction()

# True in `out` when a target of `libs` has the boolean property `property`.
function(kalvero_libs_have out property)
  set(found OFF)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      get_target_property(value ${lib} ${property})
      if(value)
        set(found ON)
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kalvero_test(name DIR dir [NO_PCH] LIBS ...): one Qt Test executable of every .cpp in dir, run by
# CTest.
function(kalvero_test name)
  cmake_parse_arguments(K "NO_PCH" "DIR" "LIBS;EXTRA" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${K_DIR}/*.cpp ${K_DIR}/*.h)
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/testmain.cpp ${K_EXTRA})
  kalvero_autogen_follows_sources(${name} "${srcs}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${K_LIBS} Qt6::Test Qt6::Sql PkgConfig::SQLITE3)
  # Tests over a subsystem's windows answer through the widget dialogs unless they script them.
  kalvero_libs_have(dialogs KALVERO_WIDGET_DIALOGS ${K_LIBS})
  if(dialogs)
    target_compile_definitions(${name} PRIVATE KV_TEST_WIDGET_DIALOGS)
  endif()
  # Files read through outside code go to the reader helper of this build.
  kalvero_libs_have(reads KALVERO_READS_FILES ${K_LIBS})
  if(reads)
    target_compile_definitions(${name} PRIVATE KV_READER_HELPER="$<TARGET_FILE:tessaly-reader>")
    add_dependencies(${name} tessaly-reader)
  endif()
  # Test code is compiled for speed of building, not of running: the code under test is optimised.
  target_compile_options(${name} PRIVATE -O0)
  # The test executables of one folder share the first one's precompiled header, Qt Test in it (same
  # flags; the folder is in Qt Test's definitions, and Qt Test looks at the Qt modules linked).
  get_property(pch_owner DIRECTORY PROPERTY KALVERO_TEST_PCH_OWNER)
  if(pch_owner AND NOT K_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM ${pch_owner})
  elseif(NOT K_NO_PCH)
    target_precompile_headers(${name} PRIVATE ${KALVERO_PCH_TEST})
    set_property(DIRECTORY PROPERTY KALVERO_TEST_PCH_OWNER ${name})
  endif()
  kalvero_light_mocs(${name})
  kalvero_warnings(${name})
  kalvero_unity(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KALVERO_SOURCE_DIR=${CMAKE_SOURCE_DIR};KALVERO_BUILD_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 600)
endfunction()
