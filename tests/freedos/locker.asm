; LOCKER.COM: holds a file open, and a region of it locked, while another
; program runs, as a board's own program holds its files under SHARE.
;
;   LOCKER MODE FILE OFFSET LENGTH PROGRAM [TAIL]
;
; It opens FILE for reading and writing, not inherited, sharing it as MODE
; says (N: deny none; W: deny write; NR or WR: the same, and the lock given
; up while the program runs, see below), locks LENGTH bytes from OFFSET
; (both decimal, below 2^32, so that a byte far past the file's end can be
; held too; a LENGTH of 0 locks nothing) with function 5Ch, says "HELD" and
; a line feed on QEMU's debug console (port 0E9h), then runs PROGRAM (a
; full name with its extension) with the rest of the line as its command
; tail and ends with that program's errorlevel, the file held all the
; while. A file it cannot open ends it with errorlevel 250, a lock it
; cannot take with 251 (each said on the debug console too), a program it
; cannot start with 252.
;
; With R, the lock stands for a run that ends while the program waits for
; it: LOCKER watches int 21h, and at the program's third try for a lock
; that starts at OFFSET it closes FILE (as its own process, so that DOS
; takes the close for LOCKER's), says "GIVEN UP" on the debug console, and
; lets the try go on, which then finds the region free. A close gives the
; lock up wherever it stands in SHARE's lock table, where an unlock may not
; (FreeDOS 1.0's SHARE gives up only the lock in the table's first place).
;
;   LOCKER MODEC FILE OFFSET LENGTH AT BYTES PROGRAM [TAIL]
;
; With C (NC or WC), the lock stands for another program that changes the
; file while the program waits for it, as R does, and just before it gives
; the lock up LOCKER writes BYTES (a word of the line, at most 16 of its
; characters) at AT of FILE (decimal, as OFFSET) and says "WRITTEN" on the
; debug console; a write that fails or falls short, or an empty BYTES, it
; says as "WRITE FAILED".

        bits 16
        cpu 386
        org 100h

%include "dos.inc"

TRIES_HELD      equ 2               ; the program's tries that find it held
WRITTEN_MOST    equ 16              ; C: the most bytes written

start:
        cld
        mov sp, stack_top
        mov ah, 4Ah                 ; keep 4 KiB, so that PROGRAM has room
        mov bx, 100h
        int 21h
        call tail_string
        call word_at                ; MODE
        mov al, 0C2h                ; read/write, deny none, not inherited
        cmp byte [di], 'W'
        jne .mode
        mov al, 0A2h                ; read/write, deny write, not inherited
.mode:  mov [open_mode], al
        mov al, [di + 1]
        cmp al, 'C'
        jne .no_write
        mov byte [changed], 1
        jmp .given
.no_write:
        cmp al, 'R'
        jne .kept
.given: mov byte [given_up], 1
.kept:
        call word_at                ; FILE
        mov [file_name], di
        call number_at
        mov [offset], eax
        call number_at
        mov [length], eax
        cmp byte [changed], 0
        je .program
        call number_at              ; AT
        mov [written_at], eax
        call word_at                ; BYTES, kept from the tail: DOS may
        mov bx, di                  ; use this PSP's 80h on as a buffer
        mov di, written
        mov cx, WRITTEN_MOST
.byte:  mov al, [bx]
        test al, al
        jz .bytes
        stosb
        inc bx
        loop .byte
.bytes: sub di, written
        mov [written_length], di
.program:
        call program_and_tail       ; PROGRAM and its tail
        mov [program], dx

        mov dx, [file_name]
        mov al, [open_mode]
        mov ah, 3Dh
        int 21h
        jc open_failed
        mov bx, ax
        mov [handle], ax
        cmp dword [length], 0
        je .held
        mov ax, 5C00h               ; lock: CX:DX from, SI:DI bytes
        mov dx, [offset]
        mov cx, [offset + 2]
        mov di, [length]
        mov si, [length + 2]
        int 21h
        jc lock_failed
        cmp byte [given_up], 0
        je .held
        mov dx, watch
        call watch_dos
.held:  mov si, said_held
        call say

        mov dx, [program]
        call exec
        pushf
        cmp byte [given_up], 0
        je .ended
        call unwatch_dos
.ended: popf
        jc exec_failed
        mov ah, 4Dh
        int 21h
        mov ah, 4Ch                 ; the program's errorlevel; DOS closes
        int 21h                     ; the file and so ends the lock

open_failed:
        mov si, said_no_file
        call say
        mov ax, 4CFAh
        int 21h
lock_failed:
        mov si, said_no_lock
        call say
        mov ax, 4CFBh
        int 21h
exec_failed:
        mov ax, 4CFCh
        int 21h

; The watch on int 21h for R and C: the program's tries for a lock at
; OFFSET are counted, and before the one after TRIES_HELD LOCKER (with C,
; after its write of BYTES) closes FILE as its own process (function 50h
; makes LOCKER's PSP, its code segment, the current one for the write and
; the close) and says so.
watch:
        cmp ax, 5C00h
        jne .dos
        cmp dx, [cs:offset]
        jne .dos
        cmp cx, [cs:offset + 2]
        jne .dos
        cmp byte [cs:tries_seen], TRIES_HELD
        ja .dos
        inc byte [cs:tries_seen]    ; (which keeps the comparison's carry)
        jb .dos
        pusha
        push ds
        mov ah, 62h                 ; the program's PSP, in BX
        int 21h
        push bx
        mov bx, cs
        mov ah, 50h
        int 21h
        cmp byte [cs:changed], 0
        je .close
        push cs
        pop ds
        cmp word [written_length], 0
        je .not_written             ; (a write of no bytes cuts the file)
        mov ax, 4200h               ; to AT, from the file's start
        mov bx, [handle]
        mov dx, [written_at]
        mov cx, [written_at + 2]
        int 21h
        jc .not_written
        mov ah, 40h
        mov bx, [handle]
        mov cx, [written_length]
        mov dx, written
        int 21h
        jc .not_written
        cmp ax, [written_length]
        jne .not_written
        mov si, said_written
        jmp .said
.not_written:
        mov si, said_not_written
.said:  call say
.close: mov bx, [cs:handle]
        mov ah, 3Eh
        int 21h
        pop bx
        mov ah, 50h
        int 21h
        mov si, said_given_up
        call say
        pop ds
        popa
.dos:   jmp far [cs:dos_21]

        routines tail_string, word_at, number_at, program_and_tail, exec, \
                 watch_dos, say

said_held:      db 'HELD', 10, 0
said_no_file:   db 'LOCKER: cannot open the file', 10, 0
said_no_lock:   db 'LOCKER: cannot lock the region', 10, 0
said_given_up:  db 'GIVEN UP', 10, 0
said_written:   db 'WRITTEN', 10, 0
said_not_written: db 'WRITE FAILED', 10, 0
given_up:       db 0                ; R, C: the lock is given up in the run
changed:        db 0                ; C: and BYTES written at AT before
tries_seen:     db 0

        section .bss
open_mode:      resb 1
handle:         resw 1
file_name:      resw 1
offset:         resd 1
length:         resd 1
program:        resw 1
written_at:     resd 1
written_length: resw 1
written:        resb WRITTEN_MOST
                resb 512
stack_top:
