; FLOOR.COM: the DOS benchmark's floor, the least a run of
; "KELPIE UID :1 :15 :23 =18 5" must do, with none of the program's code.
;
; It reads the data directory from SYSPATHS.CFG in the current directory
; (40 bytes at 80, up to the first blank), opens USERFILE.IDX for its size
; and USERFILE.DAT for reading and writing, reads fields 1, 15 and 23 of the
; user's record (40 bytes at 0, 4 at 325, 4 at 369), writes field 18 (the
; two bytes 5, 0 at 335), writes four lines to standard output in one call
; and ends with errorlevel 0. The user is the number at the start of the
; command tail. Nothing is converted, searched or checked beyond what the
; calls answer: a failed call ends the run with errorlevel 3.
;
;   FLOOR 12

        bits 16
        cpu 386
        org 100h

RECORD_SIZE     equ 1048
NAME_SIZE       equ 40

start:
        cld
        ; The user's number from the command tail.
        mov si, 81h
        xor bx, bx
.skip:
        lodsb
        cmp al, ' '
        je .skip
.digit:
        sub al, '0'
        cmp al, 9
        ja .number_done
        imul bx, bx, 10
        xor ah, ah
        add bx, ax
        lodsb
        jmp .digit
.number_done:
        dec bx
        mov [user_index], bx

        ; SYSPATHS.CFG: the data directory.
        mov dx, config_name
        mov ax, 3D40h               ; open for reading, deny none
        int 21h
        jc fail
        mov bx, ax
        mov ax, 4200h               ; seek to byte 80
        xor cx, cx
        mov dx, 80
        int 21h
        jc fail
        mov ah, 3Fh
        mov cx, NAME_SIZE
        mov dx, path
        int 21h
        jc fail
        mov ah, 3Eh
        int 21h
        ; The directory ends at its first blank or zero byte.
        mov di, path
        mov cx, NAME_SIZE
.trim:
        cmp byte [di], ' '
        jbe .trimmed
        inc di
        loop .trim
.trimmed:
        mov byte [di], '\'
        inc di
        mov [name_at], di

        ; USERFILE.IDX: opened for its size, as a run bounds the users by it.
        mov si, index_name
        call path_of
        mov ax, 3D40h
        int 21h
        jc fail
        mov bx, ax
        mov ax, 4202h               ; seek to the end
        xor cx, cx
        xor dx, dx
        int 21h
        jc fail
        mov ah, 3Eh
        int 21h

        ; USERFILE.DAT, for reading and writing.
        mov si, data_name
        call path_of
        mov ax, 3D42h               ; read and write, deny none
        int 21h
        jc fail
        mov [data_handle], ax

        mov dx, 0
        mov cx, NAME_SIZE
        mov di, line_1 + 2
        call read_field
        mov dx, 325
        mov cx, 4
        mov di, line_15 + 2
        call read_field
        mov dx, 369
        mov cx, 4
        mov di, line_23 + 2
        call read_field
        mov dx, 335
        call seek_field
        mov ah, 40h
        mov cx, 2
        mov dx, field_18
        int 21h
        jc fail

        mov ah, 40h                 ; the four lines, in one write
        mov bx, 1
        mov cx, lines_end - lines
        mov dx, lines
        int 21h
        mov ah, 3Eh
        mov bx, [data_handle]
        int 21h
        mov ax, 4C00h
        int 21h

fail:
        mov ax, 4C03h
        int 21h

; path_of: DX = the data directory followed by the name at SI.
path_of:
        mov di, [name_at]
.copy:
        lodsb
        stosb
        test al, al
        jnz .copy
        mov dx, path
        ret

; seek_field: to byte DX of the user's record in USERFILE.DAT; BX is then
; its handle.
seek_field:
        push dx
        mov eax, RECORD_SIZE
        movzx ebx, word [user_index]
        mul ebx
        pop dx
        movzx edx, dx
        add eax, edx
        mov dx, ax
        shr eax, 16
        mov cx, ax
        mov bx, [data_handle]
        mov ax, 4200h
        int 21h
        jc fail
        ret

; read_field: CX bytes at byte DX of the user's record, to DI.
read_field:
        push cx
        push di
        call seek_field
        pop dx
        pop cx
        mov ah, 3Fh
        int 21h
        jc fail
        ret

config_name     db "SYSPATHS.CFG", 0
index_name      db "USERFILE.IDX", 0
data_name       db "USERFILE.DAT", 0
field_18        dw 5

lines:
line_1          db "0 ", "                                        ", 13, 10
line_15         db "0 ", "    ", 13, 10
line_23         db "0 ", "    ", 13, 10
line_18         db "0 :User record field 18 successfully updated!", 13, 10
lines_end:

user_index      dw 0
data_handle     dw 0
name_at         dw 0
path            times 80 db 0

; With PAD_TO defined (nasm -DPAD_TO=BYTES) the file is padded with zeros to
; that many bytes: the floor as large as KELPIE.EXE, which shows what
; loading the larger file costs a run.
%ifdef PAD_TO
        times PAD_TO - ($ - $$) db 0
%endif
