; LOCKER.COM: holds a file open, and a region of it locked, while another
; program runs, as a board's own program holds its files under SHARE.
;
;   LOCKER MODE FILE OFFSET LENGTH PROGRAM [TAIL]
;
; It opens FILE for reading and writing, not inherited, sharing it as MODE
; says (N: deny none; W: deny write; NF or WF: the same, and the lock held
; behind the first place of SHARE's lock table, see below), locks LENGTH
; bytes from OFFSET (both decimal, below 2^32, so that a byte far past the
; file's end can be held too; a LENGTH of 0 locks nothing) with function
; 5Ch, says "HELD" and a line feed on QEMU's debug console (port 0E9h),
; then runs PROGRAM (a full name with its extension) with the rest of the
; line as its command tail and ends with that program's errorlevel, the
; file held all the while. A file it cannot open ends it with errorlevel
; 250, a lock it cannot take with 251 (each said on the debug console
; too), a program it cannot start with 252.
;
; FreeDOS 1.0's SHARE gives up a lock only when it stands in the first place
; of its lock table, which a lock takes when it is free: while another
; program's lock stands there, no record lock that a run takes can be given
; back. With F, LOCKER first locks a byte of its own, then its region, and
; gives that byte back, so that the first place is free for the program it
; runs.

        bits 16
        cpu 386
        org 100h

%include "dos.inc"

PLACE_HOLDER    equ 0FFFFFFF0h      ; a byte no test locks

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
        cmp byte [di + 1], 'F'
        jne .first_place
        mov byte [behind], 1
.first_place:
        call word_at                ; FILE
        mov [file_name], di
        call number_at
        mov [offset], eax
        call number_at
        mov [length], eax
        call word_at                ; PROGRAM
        mov [program], di
        mov di, tail                ; a blank and the rest of the line are
        mov al, ' '                 ; PROGRAM's tail
        stosb
        call copy_tail

        mov dx, [file_name]
        mov al, [open_mode]
        mov ah, 3Dh
        int 21h
        jc open_failed
        mov bx, ax
        cmp dword [length], 0
        je .held
        cmp byte [behind], 0
        je .lock
        mov ax, 5C00h               ; a byte that holds the first place
        mov cx, PLACE_HOLDER >> 16
        mov dx, PLACE_HOLDER & 0FFFFh
        xor si, si
        mov di, 1
        int 21h
        jc lock_failed
.lock:  mov ax, 5C00h               ; lock: CX:DX from, SI:DI bytes
        mov dx, [offset]
        mov cx, [offset + 2]
        mov di, [length]
        mov si, [length + 2]
        int 21h
        jc lock_failed
        cmp byte [behind], 0
        je .held
        mov ax, 5C01h               ; the first place free again
        mov cx, PLACE_HOLDER >> 16
        mov dx, PLACE_HOLDER & 0FFFFh
        xor si, si
        mov di, 1
        int 21h
        jc lock_failed
.held:  mov si, said_held
        call say

        mov dx, [program]
        call exec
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

        routines tail_string, word_at, number_at, exec, say

said_held:      db 'HELD', 10, 0
said_no_file:   db 'LOCKER: cannot open the file', 10, 0
said_no_lock:   db 'LOCKER: cannot lock the region', 10, 0
behind:         db 0

        section .bss
open_mode:      resb 1
file_name:      resw 1
offset:         resd 1
length:         resd 1
program:        resw 1
                resb 512
stack_top:
