# Precompiled Qt headers. Most of a translation unit's compile time goes into
# Qt's headers, which are the same for every file of a layer, so each layer
# parses them once: the core its QtCore and QtSql, the windows QtWidgets too,
# the tests reuse those. The sources still include what they use (clang-tidy
# compiles them without the precompiled headers and fails on a missing one).
option(PARAM_PCH "Precompile Qt's headers for the program and the tests" ON)

set(PARAM_PCH_CORE <QtCore/QtCore> <QtSql/QtSql>)
set(PARAM_PCH_GUI ${PARAM_PCH_CORE} <QtWidgets/QtWidgets>)

set(PARAM_PCH_FROM_CORE paramconfig_base)
set(PARAM_PCH_FROM_GUI paramconfig_base_ui)

# param_precompile_qt(<target> CORE|GUI)
function(param_precompile_qt target layer)
    if(NOT PARAM_PCH)
        return()
    endif()
    if(target STREQUAL PARAM_PCH_FROM_${layer})
        target_precompile_headers(${target} PRIVATE ${PARAM_PCH_${layer}})
    else()
        target_precompile_headers(${target} REUSE_FROM ${PARAM_PCH_FROM_${layer}})
    endif()
endfunction()

# param_reuse_pch(<target> <library>)
# A test is one source file, too few to earn a precompiled header of its own:
# it uses the one of the library it tests. QtTest stays out of it, as its
# headers name the test's own folder (QT_TESTCASE_BUILDDIR).
function(param_reuse_pch target library)
    if(PARAM_PCH)
        target_precompile_headers(${target} REUSE_FROM ${library})
    endif()
endfunction()
