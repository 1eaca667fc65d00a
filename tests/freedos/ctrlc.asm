; CTRLC.COM: presses Ctrl-C in the middle of another program's run, as a
; sysop at the keyboard does, but at the same point of every run.
;
;   CTRLC COUNT[:NAME] PROGRAM [TAIL]
;
; It runs PROGRAM (a full name with its extension) with the rest of the
; line as its command tail and watches PROGRAM's int 21h calls: once the
; COUNTth write of bytes to a file that PROGRAM opened itself (function
; 40h, CX above 0, a handle above 4; COUNT decimal, 1 to 65535) has
; returned, it puts Ctrl-C into the BIOS's keyboard buffer (int 16h,
; function 05h), where the keyboard's own handler puts the key, and says
; "PRESSED" and a line feed on QEMU's debug console (port 0E9h). With
; ":NAME" only the writes to files that PROGRAM opened or created under a
; name that is NAME or ends in "\NAME", ":NAME" or "/NAME" (in any case;
; functions 3Ch, 3Dh, 5Bh and 6Ch) count. DOS finds the key when it next
; looks (at every call, with BREAK=ON) and calls PROGRAM's Ctrl-C handler
; (int 23h). CTRLC ends with PROGRAM's errorlevel, or 252 when it cannot
; start it. A Ctrl-C that DOS finds during CTRLC's own calls is ignored,
; and the keyboard's buffer is emptied before CTRLC ends, so that no key is
; left for the shell (which would ask "Terminate batch job?").

        bits 16
        cpu 386
        org 100h

%include "dos.inc"

HANDLES         equ 64                  ; the handles whose names are kept

start:
        cld
        mov sp, stack_top
        mov ah, 4Ah                 ; keep 4 KiB, so that PROGRAM has room
        mov bx, 100h
        int 21h
        call tail_string
        call number_at              ; COUNT
        mov [writes_left], ax
        cmp byte [si], ':'
        jne .any_file
        inc si
        call word_at                ; NAME
        mov [wanted], di
        mov cx, si                  ; its length
        dec cx
        sub cx, di
        cmp byte [si - 1], 0
        je .named
        inc cx                      ; NAME ended the line: SI is at its end
.named: mov [wanted_length], cx
.any_file:
        call program_and_tail       ; PROGRAM and its tail
        mov [program], dx

        mov di, named               ; no handle is NAME's yet
        mov cx, HANDLES
        xor al, al
        rep stosb

        mov dx, ignore_break        ; CTRLC's own Ctrl-C handler
        mov ax, 2523h
        int 21h
        mov dx, watch               ; the watch on int 21h, in front of DOS
        call watch_dos

        mov dx, [program]
        call exec
        pushf                       ; whether PROGRAM started
        call unwatch_dos            ; DOS alone on int 21h again
.drain: mov ah, 01h                 ; empty the keyboard's buffer
        int 16h
        jz .drained
        xor ah, ah
        int 16h
        jmp .drain
.drained:
        popf
        jc exec_failed
        mov ah, 4Dh
        int 21h
        mov ah, 4Ch                 ; PROGRAM's errorlevel
        int 21h

exec_failed:
        mov ax, 4CFCh
        int 21h

; Int 21h while PROGRAM runs: every call goes on to DOS; after the COUNTth
; write of bytes to a handle above 4 (of a file named NAME, when one was
; given), Ctrl-C is pressed. The caller gets DOS's registers and flags.
watch:
        sti
        cmp ah, 3Ch                 ; the opens and creates, whose handles
        je .open                    ; are marked as NAME's or another's
        cmp ah, 3Dh
        je .open
        cmp ah, 5Bh
        je .open
        cmp ah, 6Ch
        je .open
        cmp ah, 3Eh
        je .close
        cmp ah, 45h
        je .duplicate
        cmp ah, 40h
        jne .dos
        cmp bx, 4
        jbe .dos
        jcxz .dos
        cmp word [cs:writes_left], 0
        je .dos
        cmp word [cs:wanted], 0
        je .counted
        cmp bx, HANDLES
        jae .dos
        cmp byte [cs:named + bx], 0
        je .dos
.counted:
        pushf
        call far [cs:dos_21]        ; the write itself
        pushf
        dec word [cs:writes_left]
        jnz .done
        push ax
        push cx
        push dx
        push si
        mov ah, 05h                 ; into the keyboard's buffer:
        mov cx, 2E03h               ; the key C (2Eh) with Ctrl, ASCII 03h
        int 16h
        mov si, said_pressed
        call say
        pop si
        pop dx
        pop cx
        pop ax
.done:  popf
        retf 2
.dos:   jmp far [cs:dos_21]

.close:
        cmp bx, HANDLES
        jae .dos
        mov byte [cs:named + bx], 0
        jmp .dos

.duplicate:                         ; the new handle is what BX was
        pushf
        call far [cs:dos_21]
        jc .duplicated
        pushf
        cmp ax, HANDLES
        jae .kept
        push di
        push cx
        xor cl, cl                  ; a handle beyond the table is nobody's
        cmp bx, HANDLES
        jae .copy_mark
        mov cl, [cs:named + bx]
.copy_mark:
        mov di, ax
        mov [cs:named + di], cl
        pop cx
        pop di
.kept:  popf
.duplicated:
        retf 2

.open:  push di
        mov di, dx                  ; the name: DS:DX, or DS:SI for 6Ch
        cmp ah, 6Ch
        jne .call
        mov di, si
.call:  pushf
        call far [cs:dos_21]
        jc .opened                  ; no handle
        pushf
        cmp ax, HANDLES
        jae .marked
        push bx
        push ax
        call is_wanted              ; AL 1 when DS:DI is NAME
        mov bl, al
        pop ax
        push di
        mov di, ax
        mov [cs:named + di], bl
        pop di
        pop bx
.marked:
        popf
.opened:
        pop di
        retf 2

; Whether the name at DS:DI is NAME or ends in a separator and NAME, in any
; case: AL 1 if so, else 0. Other registers are kept.
is_wanted:
        push cx
        push si
        push di
        push bx
        xor al, al
        cmp word [cs:wanted], 0
        je .no
        mov si, di                  ; the name's end
.find:  cmp byte [si], 0
        je .found
        inc si
        jmp .find
.found: mov cx, [cs:wanted_length]
        mov bx, si
        sub bx, di                  ; the name's length
        cmp bx, cx
        jb .no
        sub si, cx                  ; where NAME would start
        cmp si, di
        je .compare
        mov bl, [si - 1]
        cmp bl, '\'
        je .compare
        cmp bl, ':'
        je .compare
        cmp bl, '/'
        jne .no
.compare:
        mov bx, [cs:wanted]
.next:  jcxz .yes
        mov al, [si]
        call upper_al
        mov ah, al
        mov al, [cs:bx]
        call upper_al
        cmp al, ah
        jne .no
        inc si
        inc bx
        dec cx
        jmp .next
.yes:   mov al, 1
        jmp .end
.no:    xor al, al
.end:   pop bx
        pop di
        pop si
        pop cx
        ret

upper_al:
        cmp al, 'a'
        jb .end
        cmp al, 'z'
        ja .end
        sub al, 20h
.end:   ret

; Int 23h while CTRLC itself calls DOS: the key is ignored.
ignore_break:
        iret

        routines tail_string, word_at, number_at, program_and_tail, exec, \
                 watch_dos, say

said_pressed:   db 'PRESSED', 10, 0
wanted:         dw 0                ; NAME, or 0 for every file
wanted_length:  dw 0

        section .bss
named:          resb HANDLES        ; 1 for a handle of a file named NAME
writes_left:    resw 1
program:        resw 1
                resb 512
stack_top:
