; STANDIN.COM: a small command-line program for proving the tests' DOSBox
; runner without the program under test. It writes, on standard output:
;
;   TAIL:[the command tail as DOS passed it]
;   ENV:[the value of the variable STANDIN]
;   CMDLINE:[the value of CMDLINE]            (only when CMDLINE is set)
;   FILE:[the first 200 bytes of the file]    (with a second word)
;
; each line ending in CR LF, and on standard error "ERR" and CR LF. The
; first word of the tail is the errorlevel to end with (0 to 255, decimal);
; the word HANG there makes the program wait forever instead. A second word
; names a file to read; when it cannot be opened, standard error gets
; "NOFILE" and the errorlevel is 99.

        bits 16
        cpu 386
        org 100h

%include "dos.inc"

start:
        cld
        mov dx, tail_label
        call print_label
        mov si, 81h
        xor ch, ch
        mov cl, [80h]
        mov dx, si
        call write_out
        call end_line

        mov dx, env_label
        call print_label
        mov si, standin_name
        call print_variable
        call end_line
        mov si, cmdline_name
        call find_variable
        jc .no_cmdline
        mov dx, cmdline_label
        call print_label
        mov si, cmdline_name
        call print_variable
        call end_line
.no_cmdline:
        mov bx, 2
        mov dx, err_text
        mov cx, err_text_end - err_text
        mov ah, 40h
        int 21h

        ; The words of the tail, made into strings in place.
        call tail_string
        call word_at                ; the level, 0 when there is no word
        cmp dword [di], 'HANG'
        je hang
        push si
        mov si, di
        call number_at
        mov [level], al             ; modulo 256
        pop si
        call word_at
        cmp byte [di], 0
        je .done
        mov dx, di
        mov ax, 3D00h
        int 21h
        jc .no_file
        mov bx, ax
        mov dx, buffer
        mov cx, 200
        mov ah, 3Fh
        int 21h
        jc .no_file
        push ax
        mov ah, 3Eh
        int 21h
        mov dx, file_label
        call print_label
        pop cx
        mov dx, buffer
        call write_out
        call end_line
        jmp .done
.no_file:
        mov bx, 2
        mov dx, nofile_text
        mov cx, nofile_text_end - nofile_text
        mov ah, 40h
        int 21h
        mov byte [level], 99
.done:
        mov al, [level]
        mov ah, 4Ch
        int 21h

hang:
        jmp hang

; Writes CX bytes at DX to standard output.
write_out:
        mov bx, 1
        mov ah, 40h
        int 21h
        ret

; Writes the label at DX (ending in zero) and "[".
print_label:
        mov si, dx
        xor cx, cx
.len:   lodsb
        test al, al
        jz .write
        inc cx
        jmp .len
.write: call write_out
        ret

end_line:
        mov dx, line_end
        mov cx, line_end_end - line_end
        jmp write_out

; Finds the variable named at SI (ending in "=") in the environment: ES:DI
; its value, or carry when it is not set.
find_variable:
        mov es, [2Ch]
        xor di, di
.entry: cmp byte [es:di], 0
        je .missing
        push si
        push di
.cmp:   lodsb
        cmp al, [es:di]
        jne .next
        inc di
        cmp al, '='
        jne .cmp
        pop ax                      ; found: DI is at the value
        pop si
        clc
        ret
.next:  pop di
        pop si
.skip:  inc di
        cmp byte [es:di - 1], 0
        jne .skip
        jmp .entry
.missing:
        stc
        ret

; Writes the value of the variable named at SI, if it is set.
print_variable:
        call find_variable
        jc .none
        mov dx, di
        xor cx, cx
.len:   cmp byte [es:di], 0
        je .write
        inc di
        inc cx
        jmp .len
.write: push ds
        push es
        pop ds
        call write_out
        pop ds
.none:  push cs
        pop es
        ret

        routines tail_string, word_at, number_at

tail_label:     db 'TAIL:[', 0
env_label:      db 'ENV:[', 0
cmdline_label:  db 'CMDLINE:[', 0
file_label:     db 'FILE:[', 0
standin_name:   db 'STANDIN='
cmdline_name:   db 'CMDLINE='
line_end:       db ']', 0Dh, 0Ah
line_end_end:
err_text:       db 'ERR', 0Dh, 0Ah
err_text_end:
nofile_text:    db 'NOFILE', 0Dh, 0Ah
nofile_text_end:
level:          db 0

        section .bss
buffer:         resb 256
