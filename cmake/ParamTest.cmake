# Window tests run on an offscreen screen of a known size: a large one by
# default; add_param_screen_runs adds runs on other screens and scale factors.
set(PARAM_SCREENS_DIR ${PROJECT_SOURCE_DIR}/tests/support/screens)

function(param_test_environment out screen scale)
    set(env "LANG=C.UTF-8;PARAM_SOURCE_DIR=${PROJECT_SOURCE_DIR};PARAM_APP_DIR=${PARAM_APP_DIR}")
    set(env "${env};QT_QPA_PLATFORM=offscreen:configfile=${PARAM_SCREENS_DIR}/${screen}.json")
    set(env "${env};QT_SCALE_FACTOR=${scale}")
    set(${out} "${env}" PARENT_SCOPE)
endfunction()

# What a test links: the core's tests the GUI-free core, the windows' the rest.
set(PARAM_CORE_TEST_LIBS paramcore paramtestsupport Qt6::Test)
set(PARAM_GUI_TEST_LIBS paramgui paramtestsupport Qt6::Test Qt6::Widgets)

# add_param_test(<name> [SLOW] SOURCES <files...>)
# One Qt Test executable per module or window, run headless under CTest. As in
# src/, the folder decides the layer: a test whose sources lie in ui/ drives
# windows and links paramgui (label "gui"); every other test links the GUI-free
# core only (label "core"). SLOW adds the label "slow" to a test that takes
# more than a few seconds, so `ctest -L core -LE slow` answers at once.
function(add_param_test name)
    cmake_parse_arguments(ARG "SLOW" "" "SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    list(FILTER ARG_SOURCES INCLUDE REGEX "^ui/")
    if(ARG_SOURCES)
        target_link_libraries(${name} PRIVATE ${PARAM_GUI_TEST_LIBS})
        param_reuse_pch(${name} ${PARAM_PCH_FROM_GUI})
        set(labels gui)
    else()
        target_link_libraries(${name} PRIVATE ${PARAM_CORE_TEST_LIBS})
        param_reuse_pch(${name} ${PARAM_PCH_FROM_CORE})
        set(labels core)
    endif()
    if(ARG_SLOW)
        list(APPEND labels slow)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    param_test_environment(env 1920x1080 1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS "${labels}")
endfunction()

# add_param_screen_runs(<name> <screen>@<scale>...)
# Runs a window test again on other screens: <screen> names a file in
# tests/support/screens (1366x768, 1920x1080), <scale> is the scale factor the
# desktop applies (1.25 for 125 %). Each run is a test named
# <name>@<screen>@<scale>.
function(add_param_screen_runs name)
    foreach(run ${ARGN})
        string(REPLACE "@" ";" parts ${run})
        list(GET parts 0 screen)
        list(GET parts 1 scale)
        add_test(NAME ${name}@${screen}@${scale} COMMAND ${name})
        param_test_environment(env ${screen} ${scale})
        set_tests_properties(${name}@${screen}@${scale} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300
                             LABELS "gui;screens")
    endforeach()
endfunction()
