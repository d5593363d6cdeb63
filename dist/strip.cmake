# Run by CPack on the staged package tree before it is packed: strips the
# program the way Debian's own tools do, dropping the compiler's .comment and
# .note sections as well as the symbols, which a plain strip keeps.
file(GLOB_RECURSE programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/games/ombrix
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/ombrix)
if(NOT programs)
  message(FATAL_ERROR "no program found under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_OMBRIX_STRIP} --remove-section=.comment --remove-section=.note
                          --strip-unneeded ${program} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
endforeach()
