; BOARD.COM: a DOS program that uses a board's files the way the board
; software does, so that the tests can run it inside a DOS emulator beside
; kelpie on the host.
;
; The command line is a series of steps, run from left to right:
;
;   M             make a board: C:\BBS\SYSPATHS.CFG naming the data
;                 directory C:\BBS\DATA, and in it USERFILE.IDX and
;                 USERFILE.DAT with the three users below
;   O             open C:\BBS\DATA\USERFILE.DAT for reading and writing
;   C             close it
;   R U OFF LEN   read LEN bytes at byte OFF of user U's record through the
;                 open file, and add them to C:\OUT.BIN
;   W U OFF HEX   write the bytes HEX (two hex digits each) there
;   K U           read user U's whole record into memory
;   P U           write the record read by K back as user U's record
;   F NAME        create the empty file C:\NAME (a signal to the host)
;   G NAME        wait until C:\NAME exists (a signal from the host), for
;                 at most about 30 seconds
;
; C:\OUT.BIN is created empty at the start. At the end C:\DONE.TXT holds
; "OK" and a line end, or "ERR", the letter of the step that failed and a
; line end; the host reads it, since the emulator does not pass on the exit
; status.

        bits 16
        cpu 386
        org 100h

%include "dos.inc"

RECORD_SIZE     equ 1048
INDEX_SIZE      equ 82
WAIT_TICKS      equ 546             ; about 30 seconds at 18.2 ticks a second
BUFFER_SIZE     equ RECORD_SIZE + 64
NAME_PATH_SIZE  equ 16

start:
        cld
        mov dx, out_name
        call create
        mov [out_handle], ax
        call tail_string

next_step:
        call skip_blanks
        test al, al
        jz all_done
        inc si
        and al, 0DFh                ; the step letter in upper case
        mov [step], al
        mov di, steps
.find:
        mov ah, [di]
        test ah, ah
        jz fail                     ; not a step letter
        cmp ah, al
        je .found
        add di, 3
        jmp .find
.found:
        call [di + 1]
        jmp next_step

all_done:
        mov bx, [out_handle]
        call close
        mov dx, done_name
        call create
        mov bx, ax
        mov dx, ok_text
        mov cx, ok_text_end - ok_text
        call write
        call close
        mov ax, 4C00h
        int 21h

; Any failure ends here: DONE.TXT names the step.
fail:
        mov dx, done_name
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc .exit
        mov bx, ax
        mov dx, err_text
        mov cx, err_text_end - err_text
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
.exit:
        mov ax, 4C01h
        int 21h

steps:
        db 'M'
        dw step_make
        db 'O'
        dw step_open
        db 'C'
        dw step_close
        db 'R'
        dw step_read
        db 'W'
        dw step_write
        db 'K'
        dw step_keep
        db 'P'
        dw step_put
        db 'F'
        dw step_flag
        db 'G'
        dw step_wait
        db 0

; --- the steps --------------------------------------------------------------

step_make:
        mov dx, bbs_dir
        mov ah, 39h                 ; the folders may exist already
        int 21h
        mov dx, data_dir
        mov ah, 39h
        int 21h
        mov dx, config_name
        mov bx, config
        mov cx, config_end - config
        call write_file
        mov dx, index_name
        mov bx, index
        mov cx, index_end - index
        call write_file
        mov dx, data_name
        mov bx, records
        mov cx, records_end - records
        jmp write_file

step_open:
        mov dx, data_name
        mov ax, 3D02h
        int 21h
        jc fail
        mov [data_handle], ax
        ret

step_close:
        mov bx, [data_handle]
        jmp close

step_read:
        call seek_field
        call number_at
        cmp ax, BUFFER_SIZE
        ja fail
        mov cx, ax
        mov dx, buffer
        mov bx, [data_handle]
        call read
        mov bx, [out_handle]
        jmp write

step_write:
        call seek_field
        call skip_blanks
        mov di, buffer
.pair:
        lodsb
        call hex_digit
        jc .end
        mov cl, 4
        shl al, cl
        mov ah, al
        lodsb
        call hex_digit
        jc fail                     ; half a byte
        or al, ah
        stosb
        cmp di, buffer + BUFFER_SIZE
        jb .pair
        jmp fail
.end:
        dec si
        mov cx, di
        sub cx, buffer
        jz fail                     ; no bytes: DOS would cut the file there
        mov dx, buffer
        mov bx, [data_handle]
        jmp write

step_keep:
        xor ax, ax
        call seek_user
        mov dx, kept
        mov cx, RECORD_SIZE
        mov bx, [data_handle]
        jmp read

step_put:
        xor ax, ax
        call seek_user
        mov dx, kept
        mov cx, RECORD_SIZE
        mov bx, [data_handle]
        jmp write

step_flag:
        call read_name
        call create
        mov bx, ax
        jmp close

step_wait:
        call read_name
        mov cx, WAIT_TICKS
.try:
        push cx
        mov ax, 3D00h
        int 21h
        pop cx
        jnc .there
        sti
        hlt                         ; until the next timer tick
        loop .try
        jmp fail
.there:
        mov bx, ax
        jmp close

; --- helpers ----------------------------------------------------------------

; Reads U and OFF from the command line and moves the data file there.
seek_field:
        call number_at
        push ax
        call number_at
        mov bx, ax
        pop ax
        xchg ax, bx                 ; ax = offset, bx = user
        jmp seek_user.with_user

; Reads U from the command line and moves the data file to byte AX of that
; user's record.
seek_user:
        push ax
        call number_at
        mov bx, ax
        pop ax
.with_user:
        push ax
        mov ax, bx
        dec ax
        mov cx, RECORD_SIZE
        mul cx                      ; dx:ax = (U - 1) * RECORD_SIZE
        pop cx
        add ax, cx
        adc dx, 0
        mov cx, dx
        mov dx, ax
        mov bx, [data_handle]
        mov ax, 4200h
        int 21h
        jc fail
        ret

; A name from the command line, as the path C:\NAME in DX.
read_name:
        call skip_blanks
        mov di, name_path + 3
.char:
        lodsb
        cmp al, ' '
        jbe .end
        stosb
        cmp di, name_path + NAME_PATH_SIZE - 1
        jb .char
        jmp fail
.end:
        dec si
        xor al, al
        stosb
        mov dx, name_path
        ret

; The value of the hex digit in AL, in AL; carry set when it is none.
hex_digit:
        sub al, '0'
        cmp al, 9
        jbe .ok
        and al, 0DFh
        sub al, 'A' - '0'
        cmp al, 5
        ja .none
        add al, 10
.ok:
        clc
        ret
.none:
        stc
        ret

; Writes CX bytes at BX to a new file named at DX.
write_file:
        push bx
        push cx
        call create
        mov bx, ax
        pop cx
        pop dx
        call write
        jmp close

; DOS calls that end the run on any failure or short transfer.
create:
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc fail
        ret

read:
        mov ah, 3Fh
        jmp transfer
write:
        mov ah, 40h
transfer:
        push cx
        int 21h
        pop cx
        jc fail
        cmp ax, cx
        jne fail
        ret

close:
        mov ah, 3Eh
        int 21h
        jc fail
        ret

        routines tail_string, skip_blanks, number_at

; --- data -------------------------------------------------------------------

out_name        db 'C:\OUT.BIN', 0
done_name       db 'C:\DONE.TXT', 0
ok_text         db 'OK', 13, 10
ok_text_end:
err_text        db 'ERR '
step            db '?', 13, 10
err_text_end:
bbs_dir         db 'C:\BBS', 0
data_dir        db 'C:\BBS\DATA', 0
config_name     db 'C:\BBS\SYSPATHS.CFG', 0
index_name      db 'C:\BBS\DATA\USERFILE.IDX', 0
data_name       db 'C:\BBS\DATA\USERFILE.DAT', 0
name_path       db 'C:\'
                times NAME_PATH_SIZE - 3 db 0

; SYSPATHS.CFG: the board's own folder first, the data directory at bytes
; 80 to 119, zero bytes after each.
config:
        db 'C:\BBS'
        times config + 80 - $ db 0
        db 'C:\BBS\DATA'
        times config + 200 - $ db 0
config_end:

; An index record: zero bytes, then the name at bytes 40 to 79 padded with
; blanks.
%macro index_record 1
%%r:
        times 40 db 0
        db %1
        times %%r + INDEX_SIZE - $ db ' '
%endmacro

index:
        index_record 'MARA VOSS'
        index_record 'TOBIAS REED'
        index_record 'LINA ORTH'
index_end:

; A user record with a field of each type filled in, the rest zero bytes:
; name (field 1, text), city (field 3, text), field 10 (16 bits), field 12
; (32 bits), field 15 (float), field 22 (flag letters), field 23 (flag mask)
; and field 33 (a byte). The flag letters stand at their places, A first.
%macro user_record 8
%%r:
        db %1
        times %%r + 80 - $ db 0
        db %2
        times %%r + 197 - $ db 0
        dw %3
        times %%r + 239 - $ db 0
        dd %4
        times %%r + 325 - $ db 0
        dd %5
        times %%r + 343 - $ db 0
        db %6
        times %%r + 369 - $ db ' '
        dd %7
        times %%r + 399 - $ db 0
        db %8
        times %%r + RECORD_SIZE - $ db 0
%endmacro

records:
        user_record 'MARA VOSS', 'Harrow Bay, ME', 3, 120000, 250.0, \
                    'AB  E', 0x0000001F, 12
        user_record 'TOBIAS REED', 'Kell Falls, OR', -7, -5, 12.5, \
                    '  C', 0x02000001, -3
        user_record 'LINA ORTH', 'Pinecrest, VT', 32767, 2147483647, \
                    -0.25, '                       XYZ', 0x00000004, 127
records_end:

        section .bss
out_handle      resw 1
data_handle     resw 1
buffer          resb BUFFER_SIZE
kept            resb RECORD_SIZE
