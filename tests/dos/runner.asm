; RUNNER.COM: runs programs inside DOSBox on behalf of the tests on the host,
; one after another, so that one start of the emulator serves many runs.
;
; The host asks for run n by creating C:\Knnnnnnn.REQ (n in seven decimal
; digits, counting from 1), which it writes under another name and renames,
; so that the file is whole when it appears. DOSBox sees a file that the host
; makes after its start when the file is opened by name, so the runner tries
; to open the next request until it is there. The request is a series of
; strings, each ending in a zero byte:
;
;   MOUNT   "X PATH": drive X is mounted anew as the host folder PATH before
;           the run, so that DOSBox forgets what it knew of the folder and
;           sees every file and folder the host made in it; "" keeps the
;           drives as they are
;   STREAMS three letters: standard input N (the NUL device) or C (closed);
;           standard output F (the file C:\Knnnnnnn.OUT) or C; standard
;           error F (C:\Knnnnnnn.ERR), O (the same file as standard output)
;           or C
;   FOLDER  the current drive and its directory for the run, "D:\SUB"
;   PROGRAM the program to run, "C:\KELPIE.EXE"
;   TAIL    its command tail, at most 126 bytes
;   ENV...  the strings of its environment, then an empty string
;
; The answer is C:\Knnnnnnn.ANS, again written under another name and
; renamed: three bytes, "X", the program's errorlevel and how it ended
; (function 4Dh), or "E", the DOS error code and the step that failed
; ("R" the request, "D" the folder, "X" the program could not be started).
; The runner creates C:\READY.TXT when it has started.
; When no request has come for about two minutes the runner ends, and with
; it the emulator, so that an emulator whose host has gone does not stay.
;
; Assembled with -DONE_REQUEST it is RUNONE.COM, which a batch file starts
; for one request whose seven digits follow it on its command line
; ("RUNONE 0000003"): it answers as above, but with its files on drive A:
; (A:\Knnnnnnn.REQ ...), so that drive C: holds only what the run made; it
; makes no READY.TXT, mounts nothing (the MOUNT string must be empty), and
; ends with the errorlevel of the program it ran, or 255 when the request
; failed.

        bits 16
        cpu 386
        org 100h

%include "dos.inc"

REQUEST_SIZE    equ 8192
IDLE_TICKS      equ 2184            ; about two minutes at 18.2 a second
MEMORY_PARAS    equ 1000h           ; the runner keeps 64 KiB

start:
        cld
        mov ah, 4Ah                 ; give back all memory but our 64 KiB
        mov bx, MEMORY_PARAS
        int 21h                     ; ES is our PSP at start
        mov si, no_strings          ; an empty environment until the first
        call make_env               ; request
%ifdef ONE_REQUEST
        mov si, 82h                 ; the request's number, after a blank
        mov di, digits
        mov cx, 7
        push ds
        pop es
        rep movsb
        jmp next_request
%endif
        mov dx, ready_name          ; tell the host that requests may come
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc quit
        mov bx, ax
        mov ah, 3Eh
        int 21h

next_request:
        call wait_request           ; BX: the open request
        mov dx, request
        mov cx, REQUEST_SIZE
        mov ah, 3Fh
        int 21h
        jc request_failed
        cmp ax, REQUEST_SIZE
        jae request_failed
        mov si, ax
        mov byte [request + si], 0
        mov ah, 3Eh
        int 21h

        mov si, request
        call mount
        lodsb                       ; the stream letters
        mov [in_mode], al
        lodsb
        mov [out_mode], al
        lodsb
        mov [err_mode], al
        lodsb                       ; their zero
        call enter_folder
        jc folder_failed
        mov [program], si
        call skip_string
        call make_tail
        call make_env
        call set_streams
        mov dx, [program]
        call exec
        jc exec_failed
        mov ah, 4Dh
        int 21h
        mov byte [answer], 'X'
        mov [answer + 1], ax
        jmp send_answer

request_failed:
        mov byte [answer + 2], 'R'
        jmp failed
folder_failed:
        mov byte [answer + 2], 'D'
        jmp failed
exec_failed:
        mov byte [answer + 2], 'X'
failed:
        mov byte [answer], 'E'
        mov [answer + 1], al

send_answer:
        xor bx, bx                  ; close the run's streams, which writes
.close: mov ah, 3Eh                 ; out what they hold
        int 21h
        inc bx
        cmp bx, 3
        jb .close
        mov di, name_new
        mov si, ext_new
        call make_name
        mov dx, name_new
        xor cx, cx
        mov ah, 3Ch
        int 21h
        jc quit
        mov bx, ax
        mov dx, answer
        mov cx, 3
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov di, name_done
        mov si, ext_answer
        call make_name
        mov dx, name_new
        mov di, name_done
        push ds
        pop es
        mov ah, 56h
        int 21h
        jc quit
%ifdef ONE_REQUEST
        mov al, [answer + 1]
        cmp byte [answer], 'X'
        je .end
        mov al, 255
.end:   mov ah, 4Ch
        int 21h
%endif
        ; the next number
        mov di, digits + 6
.carry: inc byte [di]
        cmp byte [di], '9'
        jbe next_request
        mov byte [di], '0'
        dec di
        jmp .carry

quit:
        mov ax, 4C00h
        int 21h

; Waits for the next request and opens it (BX), or ends the runner after
; IDLE_TICKS without one.
wait_request:
        xor ah, ah
        int 1Ah
        mov [idle_since], dx
        mov di, name_new
        mov si, ext_request
        call make_name
.try:   mov dx, name_new
        mov ax, 3D00h
        int 21h
        jnc .open
        xor ah, ah
        int 1Ah
        sub dx, [idle_since]
%ifdef ONE_REQUEST
        mov ax, 4CFFh               ; no such request
        int 21h
%endif
        cmp dx, IDLE_TICKS
        jb .try
        jmp quit
.open:  mov bx, ax
        ret

; C:\Knnnnnnn.EXT at DI, for the extension at SI.
make_name:
        push si
        mov si, name_start
        mov cx, name_digits_end - name_start
        rep movsb
        pop si
        movsw
        movsb
        mov byte [di], 0
        ret

; The MOUNT string at SI: unmounts its drive and mounts it anew.
mount:
        cmp byte [si], 0
        je .none
        mov dl, 2                   ; from C:, since a current drive cannot
        mov ah, 0Eh                 ; be unmounted
        int 21h
        mov al, [si]
        mov [unmount_drive], al
        mov word [exec_tail], unmount_tail
        mov dx, mount_program
        push si
        call exec
        pop si
        mov di, tail
        mov al, ' '
        stosb
        call copy_tail
        mov word [exec_tail], tail_count
        mov dx, mount_program
        push si
        call exec
        pop si
        ret
.none:  inc si
        ret

; The FOLDER string at SI: its drive becomes the current drive and its
; directory that drive's current directory. Carry and AX on failure.
enter_folder:
        mov dl, [si]
        and dl, 0DFh
        sub dl, 'A'
        mov ah, 0Eh
        int 21h
        mov dx, si
        mov ah, 3Bh
        int 21h
        pushf
        push ax
        call skip_string
        pop ax
        popf
        ret

; The TAIL string at SI as the program's command tail.
make_tail:
        mov di, tail
        call copy_tail
        mov word [exec_tail], tail_count
        ret

; Points handles 0, 1 and 2 where the request's stream letters say.
set_streams:
        cmp byte [in_mode], 'C'
        je .close_in
        mov dx, nul_name
        mov ax, 3D00h
        int 21h
        mov cx, 0
        call place
        jmp .out
.close_in:
        mov bx, 0
        call close_handle
.out:   cmp byte [out_mode], 'F'
        jne .close_out
        mov di, name_new
        mov si, ext_out
        call make_name
        mov cx, 1
        call create_on
        jmp .err
.close_out:
        mov bx, 1
        call close_handle
.err:   cmp byte [err_mode], 'F'
        je .err_file
        cmp byte [err_mode], 'O'
        je .err_on_out
        mov bx, 2
        jmp close_handle
.err_file:
        mov di, name_new
        mov si, ext_err
        call make_name
        mov cx, 2
        jmp create_on
.err_on_out:
        mov bx, 1
        mov cx, 2
        mov ah, 46h
        int 21h
        ret

; Creates the file NAME_NEW as handle CX.
create_on:
        mov dx, name_new
        push cx
        xor cx, cx
        mov ah, 3Ch
        int 21h
        pop cx
; The handle in AX (carry: none) becomes handle CX.
place:
        jc .none
        cmp ax, cx
        je .none
        mov bx, ax
        mov ah, 46h
        int 21h
        mov ah, 3Eh
        int 21h
.none:  ret

close_handle:
        mov ah, 3Eh
        int 21h
        ret

        routines exec, skip_string, make_env

%ifdef ONE_REQUEST
name_start:     db 'A:\K'
%else
name_start:     db 'C:\K'
%endif
digits:         db '0000001', '.'
name_digits_end:
ext_request:    db 'REQ'
ext_answer:     db 'ANS'
ext_new:        db 'NEW'
ext_out:        db 'OUT'
ext_err:        db 'ERR'
nul_name:       db 'NUL', 0
ready_name:     db 'C:\READY.TXT', 0
mount_program:  db 'Z:\MOUNT.COM', 0
unmount_tail:   db 5, ' -u '
unmount_drive:  db 'D', 0Dh
no_strings:     db 0

answer:         db 0, 0, 0

        section .bss
idle_since:     resw 1
program:        resw 1
in_mode:        resb 1
out_mode:       resb 1
err_mode:       resb 1
name_new:       resb 20
name_done:      resb 20
request:        resb REQUEST_SIZE + 1
        alignb 16
env_block:      resb REQUEST_SIZE + 16
