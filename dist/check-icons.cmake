# The committed icons must be what the icon tool draws today: each PNG is
# turned back into raw RGBA and compared with the tool's picture of its size.
#   cmake -DICON_TOOL=... -DCONVERT=... -DICON_DIR=... -DSIZES=... -DWORK=... -P check-icons.cmake
file(MAKE_DIRECTORY ${WORK})
foreach(size IN LISTS SIZES)
  execute_process(COMMAND ${ICON_TOOL} ${size} ${WORK}/drawn-${size}.pam RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ombrix_icon ${size} failed")
  endif()
  foreach(pair "drawn-${size}.pam;drawn-${size}.rgba"
               "${ICON_DIR}/ombrix-${size}.png;kept-${size}.rgba")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(NOT IS_ABSOLUTE ${from})
      set(from ${WORK}/${from})
    endif()
    execute_process(COMMAND ${CONVERT} ${from} -depth 8 RGBA:${WORK}/${to} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot convert ${from}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/drawn-${size}.rgba
                          ${WORK}/kept-${size}.rgba RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "icons/ombrix-${size}.png differs from its drawing: run docs/make-icons.sh")
  endif()
endforeach()
execute_process(COMMAND ${ICON_TOOL} svg ${WORK}/drawn.svg RESULT_VARIABLE rc)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/drawn.svg ${ICON_DIR}/ombrix.svg
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "icons/ombrix.svg differs from its drawing: run docs/make-icons.sh")
endif()
