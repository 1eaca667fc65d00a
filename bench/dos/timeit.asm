; TIMEIT.COM: runs a DOS program many times and says how long it took, in
; ticks of the BIOS clock (18.2 a second), for the DOS benchmark.
;
;   TIMEIT COUNT PROGRAM [ARGUMENTS]
;
; PROGRAM (a full name, such as C:\KELPIE.EXE) is started COUNT times with
; ARGUMENTS as its command tail (int 21h function 4Bh), its standard output
; and standard error pointed at NUL, as a batch file's "> NUL" would. Then
; TIMEIT writes one line to its own standard output: the ticks from before
; the first start to after the last exit, a blank, and the errorlevel of the
; last run. A start that fails writes "failed" and ends with errorlevel 1.

        bits 16
        cpu 386
        org 100h

%include "dos.inc"

KEEP_PARAGRAPHS equ 1000h / 16      ; this program and its stack: 4 KiB

start:
        cld
        mov sp, 1000h - 2
        mov ah, 4Ah                 ; give back what a .COM program is given
        mov bx, KEEP_PARAGRAPHS
        int 21h

        call tail_string
        call number_at              ; COUNT
        mov [count], ax
        call program_and_tail       ; PROGRAM and its tail
        mov [program], dx

        ; Handles 1 and 2 to NUL for the runs; TIMEIT's own standard output
        ; kept on another handle.
        mov ah, 45h
        mov bx, 1
        int 21h
        mov [own_output], ax
        mov ax, 3D01h
        mov dx, nul_name
        int 21h
        jc failed
        mov bx, ax
        mov ah, 46h
        mov cx, 1
        int 21h
        mov ah, 46h
        mov cx, 2
        int 21h

        xor ah, ah                  ; the BIOS tick count, CX:DX
        int 1Ah
        mov [started], dx
        mov [started + 2], cx

.run:
        cmp word [count], 0
        je .done
        dec word [count]
        mov dx, [program]
        call exec
        jc failed
        mov ah, 4Dh                 ; the child's errorlevel
        int 21h
        mov [level], al
        jmp .run

.done:
        xor ah, ah
        int 1Ah
        sub dx, [started]
        sbb cx, [started + 2]
        ; The line: ticks, a blank, the errorlevel.
        mov di, line
        movzx eax, dx
        shl ecx, 16
        or eax, ecx
        call put_number
        mov al, ' '
        stosb
        movzx eax, byte [level]
        call put_number
        mov ax, 0A0Dh
        stosw
        mov cx, di
        sub cx, line
        mov ah, 40h
        mov bx, [own_output]
        mov dx, line
        int 21h
        mov ax, 4C00h
        int 21h

failed:
        mov ah, 40h
        mov bx, [own_output]
        mov cx, failed_text_end - failed_text
        mov dx, failed_text
        int 21h
        mov ax, 4C01h
        int 21h

        routines tail_string, number_at, program_and_tail, exec, put_number

nul_name        db "NUL", 0
failed_text     db "failed", 13, 10
failed_text_end:

count           dw 0
level           db 0
own_output      dw 1
started         dd 0
line            times 32 db 0
program         dw 0
