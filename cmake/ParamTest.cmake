# add_param_test(<name> SOURCES <files...>)
# One Qt Test executable per module or window, run headless under CTest. As in
# src/, the folder decides the layer: a test whose sources lie in ui/ drives
# windows and links paramgui; every other test links the GUI-free core only.
function(add_param_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    list(FILTER ARG_SOURCES INCLUDE REGEX "^ui/")
    if(ARG_SOURCES)
        target_link_libraries(${name} PRIVATE paramgui paramtestsupport Qt6::Test Qt6::Widgets)
    else()
        target_link_libraries(${name} PRIVATE paramcore paramtestsupport Qt6::Test)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;PARAM_SOURCE_DIR=${PROJECT_SOURCE_DIR};PARAM_APP_DIR=${PARAM_APP_DIR}"
        TIMEOUT 300)
endfunction()
