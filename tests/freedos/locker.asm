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
; it: LOCKER hooks int 21h, and at the program's third try for a lock that
; starts at OFFSET it closes FILE (as its own process, so that DOS takes
; the close for LOCKER's), says "GIVEN UP" on the debug console, and lets
; the try go on, which then finds the region free. Closing gives the lock
; up in any place of SHARE's lock table, where an unlock may not.

        bits 16
        cpu 386
        org 100h

DEBUG_PORT      equ 0E9h
TRIES_HELD      equ 2                ; the program's tries that find it held

start:
        cld
        mov sp, stack_top
        mov ah, 4Ah                 ; keep 4 KiB, so that PROGRAM has room
        mov bx, 100h
        int 21h
        mov si, 81h
        mov bl, [80h]
        xor bh, bh
        mov byte [si + bx], 0       ; the tail ends at its CR
        call word_at                ; MODE
        mov al, 0C2h                ; read/write, deny none, not inherited
        cmp byte [di], 'W'
        jne .mode
        mov al, 0A2h                ; read/write, deny write, not inherited
.mode:  mov [open_mode], al
        cmp byte [di + 1], 'R'
        jne .kept
        mov byte [given_up], 1
.kept:
        call word_at                ; FILE
        mov [file_name], di
        call number_at
        mov [offset], eax
        call number_at
        mov [length], eax
        call word_at                ; PROGRAM
        mov [program], di
        ; a blank and the rest of the line are PROGRAM's tail
        mov di, tail
        mov al, ' '
        stosb
.copy:  lodsb
        test al, al
        jz .copied
        stosb
        jmp .copy
.copied:
        mov byte [di], 0Dh
        mov ax, di
        sub ax, tail
        mov [tail_count], al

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
.held:  cmp byte [given_up], 0
        je .said
        mov ax, 3521h               ; int 21h through our hook
        int 21h
        mov [old_21], bx
        mov [old_21 + 2], es
        mov dx, hook_21
        mov ax, 2521h
        int 21h
.said:  mov si, said_held
        call say

        mov ax, cs
        mov [exec_tail + 2], ax
        mov [exec_fcb1 + 2], ax
        mov [exec_fcb2 + 2], ax
        push ds
        pop es
        mov dx, [program]
        mov bx, exec_block
        mov ax, 4B00h
        int 21h
        cli
        mov bx, cs
        mov ss, bx
        mov sp, stack_top
        sti
        mov ds, bx
        mov es, bx
        cld
        pushf
        cmp byte [given_up], 0
        je .ended
        push ds
        lds dx, [old_21]
        mov ax, 2521h
        int 21h
        pop ds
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

; The hook of int 21h for R: the program's tries for a lock at OFFSET are
; counted, and before the one after TRIES_HELD, LOCKER closes FILE as its
; own process (function 50h sets the current PSP, which is LOCKER's
; segment) and says so.
hook_21:
        cmp ax, 5C00h
        jne .chain
        cmp dx, [cs:offset]
        jne .chain
        cmp cx, [cs:offset + 2]
        jne .chain
        cmp byte [cs:tries_seen], TRIES_HELD
        je .give_up
        ja .chain
        inc byte [cs:tries_seen]
        jmp .chain
.give_up:
        inc byte [cs:tries_seen]
        pusha
        push ds
        mov ah, 62h                 ; the program's PSP
        int 21h
        push bx
        mov bx, cs
        mov ah, 50h
        int 21h
        mov bx, [cs:handle]
        mov ah, 3Eh
        int 21h
        pop bx
        mov ah, 50h
        int 21h
        push cs
        pop ds
        pushf
        cld
        mov si, said_given_up
        call say
        popf
        pop ds
        popa
.chain: jmp far [cs:old_21]

; The next word at SI, ended with a zero byte in place: DI its start, SI
; after it.
word_at:
        call skip_blanks
        mov di, si
.scan:  lodsb
        cmp al, ' '
        je .end
        cmp al, 9
        je .end
        test al, al
        jnz .scan
        dec si                      ; the line's end stays for the next
        ret
.end:   mov byte [si - 1], 0
        ret

; The decimal number at SI in EAX, SI after it.
number_at:
        call skip_blanks
        xor eax, eax
.digit: movzx ecx, byte [si]
        sub cl, '0'
        cmp cl, 9
        ja .end
        imul eax, eax, 10
        add eax, ecx
        inc si
        jmp .digit
.end:   ret

skip_blanks:
        cmp byte [si], ' '
        je .next
        cmp byte [si], 9
        jne .end
.next:  inc si
        jmp skip_blanks
.end:   ret

; Writes the zero-ended text at SI to the debug console.
say:
        mov dx, DEBUG_PORT
.byte:  lodsb
        test al, al
        jz .end
        out dx, al
        jmp .byte
.end:   ret

said_held:      db 'HELD', 10, 0
said_given_up:  db 'GIVEN UP', 10, 0
said_no_file:   db 'LOCKER: cannot open the file', 10, 0
said_no_lock:   db 'LOCKER: cannot lock the region', 10, 0
default_fcb:    db 0, '           ', 0, 0, 0, 0

exec_block:     dw 0                ; PROGRAM gets this environment
exec_tail:      dw tail_count, 0
exec_fcb1:      dw default_fcb, 0
exec_fcb2:      dw default_fcb, 0

given_up:       db 0                ; R: the lock is given up in the run
tries_seen:     db 0

        section .bss
open_mode:      resb 1
handle:         resw 1
old_21:         resd 1
file_name:      resw 1
offset:         resd 1
length:         resd 1
program:        resw 1
tail_count:     resb 1
tail:           resb 130
                resb 512
stack_top:
