# Fails when a DOS program holds an instruction of the x87 floating-point
# unit: KELPIE.EXE runs on a 386SX or a 486SX without one, so every float
# is handled as its bits. The program's executable sections are
# disassembled as the 16-bit code they are, and the mnemonics matched (every
# x87 mnemonic begins with "f"; "wait" waits for the unit).
#
#   cmake -DOBJDUMP=objdump -DPROGRAM=KELPIE.ELF -P cmake/no_x87.cmake

execute_process(
  COMMAND ${OBJDUMP} -d --no-show-raw-insn -m i386 -M addr16,data16 ${PROGRAM}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${PROGRAM}")
endif()
string(REGEX MATCHALL "\n *[0-9a-f]+:\t(((addr|data)(16|32)|lock|rep[a-z]*) )*(f[a-z0-9]*|wait)( [^\n]*)?"
       found "${listing}")
list(LENGTH found count)
if(count GREATER 0)
  string(REPLACE "\n" "" found "${found}")
  string(REPLACE ";" "\n" found "${found}")
  message(FATAL_ERROR
          "${PROGRAM} holds ${count} x87 instructions:\n${found}")
endif()
