; MARKS.COM: marks on QEMU's debug console when another program starts and
; how it ended, so that the host can time a moment of that program's run
; (a power cut) and tell afterwards whether it had ended.
;
;   MARKS PROGRAM [TAIL]
;
; It says "START" and a line feed on the debug console (port 0E9h) just
; before it runs PROGRAM (a full name with its extension) with the rest of
; the line as its command tail, and "ERRORLEVEL n" (n in decimal) and a line
; feed once PROGRAM has ended, then ends with PROGRAM's errorlevel. A
; program it cannot start makes it say "NOT STARTED" and end with 252.
; FreeCOM's batch files cannot write to a port: a batch line runs
; "MARKS PROGRAM ..." in place of "PROGRAM ...", with the same
; redirections, which PROGRAM inherits.

        bits 16
        cpu 386
        org 100h

%include "dos.inc"

start:
        cld
        mov sp, stack_top
        mov ah, 4Ah                 ; keep 4 KiB, so that PROGRAM has room
        mov bx, 100h
        int 21h
        call tail_string
        call program_and_tail       ; PROGRAM and its tail
        mov [program], dx

        mov si, said_start
        call say
        mov dx, [program]
        call exec
        jc exec_failed
        mov ah, 4Dh
        int 21h
        mov [level], al
        mov di, level_digits        ; its digits, without leading zeros
        movzx eax, al
        call put_number
        mov ax, 10                  ; a line feed, the text's end
        stosw
        mov si, said_level
        call say
        mov ah, 4Ch                 ; PROGRAM's errorlevel
        mov al, [level]
        int 21h

exec_failed:
        mov si, said_not_started
        call say
        mov ax, 4CFCh
        int 21h

        routines tail_string, program_and_tail, exec, put_number, say

said_start:     db 'START', 10, 0
said_not_started: db 'NOT STARTED', 10, 0
said_level:     db 'ERRORLEVEL '
level_digits:   times 5 db 0

        section .bss
level:          resb 1
program:        resw 1
                resb 512
stack_top:
