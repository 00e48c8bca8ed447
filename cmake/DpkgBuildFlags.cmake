# SPDX-License-Identifier: MIT
# The compiler and linker flags Debian builds its packages with, read from dpkg-buildflags
# with every hardening feature on: _FORTIFY_SOURCE, the stack protector, PIE, and RELRO with
# BIND_NOW. They are added to every target after the build type's own flags, so the package is
# optimised with Debian's -O2 whatever the build type. CPPFLAGS go to both compilers, as
# debhelper passes them to CMake.
find_program(TAVOLO_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags REQUIRED)

function(tavolo_dpkg_buildflag name out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${TAVOLO_DPKG_BUILDFLAGS_PROGRAM} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

tavolo_dpkg_buildflag(CPPFLAGS tavolo_cppflags)
tavolo_dpkg_buildflag(CFLAGS tavolo_cflags)
tavolo_dpkg_buildflag(CXXFLAGS tavolo_cxxflags)
tavolo_dpkg_buildflag(LDFLAGS tavolo_ldflags)
foreach(kind cppflags cflags cxxflags ldflags)
  list(JOIN tavolo_${kind} " " shown)
  message(STATUS "dpkg-buildflags ${kind}: ${shown}")
endforeach()

add_compile_options(${tavolo_cppflags} "$<$<COMPILE_LANGUAGE:C>:${tavolo_cflags}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${tavolo_cxxflags}>")
add_link_options(${tavolo_ldflags})
