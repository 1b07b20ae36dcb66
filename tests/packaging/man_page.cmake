# Renders the installed manual page and fails on any warning from man or groff.
# Arguments: PAGE (the installed zerdan.1.gz), VERSION.
set(ENV{MANWIDTH} 80)
set(ENV{MAN_KEEP_FORMATTING} "")
execute_process(COMMAND man --warnings -E UTF-8 -l "${PAGE}"
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} (${rc}):\n${warnings}")
endif()
foreach(needle "zerdan - scientific calculator" "Zerdan ${VERSION}" "LibreOffice Calc" "--maximized"
               "--minimized" "--help" "--version" "F6" "Esc" "AT-SPI"
               "take Alt+Space")
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The manual page lacks \"${needle}\":\n${text}")
  endif()
endforeach()
