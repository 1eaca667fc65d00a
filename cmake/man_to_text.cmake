# Renders the manual page as plain text for the Windows package: groff's
# ASCII output without bold, underline or colour escapes, lines ending in
# carriage return and line feed.
#
#   cmake -DGROFF=groff -DPAGE=doc/kelpie.1 -DOUT=kelpie.txt -P man_to_text.cmake

execute_process(
  COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${PAGE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
