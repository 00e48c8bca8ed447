# SPDX-License-Identifier: MIT
# Run by cpack on the package's tree once everything is installed into it, before it is packed.

# cpack's strip leaves the .comment section (the compiler's version string) and .note, as
# Debian's own packages do not: remove them as dh_strip does.
find_program(objcopy NAMES objcopy REQUIRED)
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${objcopy} --remove-section=.comment --remove-section=.note "${file}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
